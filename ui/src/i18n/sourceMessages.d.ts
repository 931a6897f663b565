// A loader per language the build has a catalogue for (po/LINGUAS, and the pseudo-locale en-XA).
declare module 'virtual:catalogues' {
  const loaders: Readonly<
    Record<
      string,
      () => Promise<{ default: Readonly<Record<string, string | readonly unknown[]>> }>
    >
  >;
  export default loaders;
}

// One language's compiled catalogue, the chunk its loader imports.
declare module 'virtual:catalogue/*' {
  const catalogue: Readonly<Record<string, string | readonly unknown[]>>;
  export default catalogue;
}
