// The English sources' compiled forms, made by the build from the page's messages
// (tools/i18n/page-messages.mjs); only the messages that are not plain text are there.
declare module 'virtual:source-messages' {
  const messages: Readonly<Record<string, string | readonly unknown[]>>;
  export default messages;
}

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
