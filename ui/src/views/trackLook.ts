// The look at a logger's tracks is loaded only when it is opened: its reader, its drawing and the
// libraries under them are a chunk of their own, so the page's first script stays small.

export async function loadTrackLook() {
  const [{ TrackDrawing }, { readTrackFileInChunks }, texts] = await Promise.all([
    import('./TrackDrawing'),
    import('../tracks/readTrackFile'),
    import('../tracks/trackTexts'),
  ]);
  return { TrackDrawing, readTrackFileInChunks, ...texts };
}
