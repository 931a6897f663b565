// The readers take a file in pieces; a line cut between two pieces waits for the rest of it.

export interface ChunkReader {
  push(chunk: string): void;
  finish(): { tracks: import('./trackBuilder').TrackSummary[]; skippedLines: number };
}

export function lineSplitter(onLine: (line: string) => void) {
  let carried = '';
  return {
    push(chunk: string) {
      const text = carried + chunk;
      let from = 0;
      for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', from)) {
        onLine(text.slice(from, at).replace(/\r$/, ''));
        from = at + 1;
      }
      carried = text.slice(from);
    },
    finish() {
      if (carried !== '') onLine(carried.replace(/\r$/, ''));
      carried = '';
    },
  };
}
