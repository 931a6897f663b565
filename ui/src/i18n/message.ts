// Marks a text as a message where it is written apart from where it is shown (a record of texts that
// tests and other records take as it is): the extractor finds it here, and whoever shows it translates
// it with the translator's `known`.

/** `id`, unchanged. */
export function message(id: string): string {
  return id;
}
