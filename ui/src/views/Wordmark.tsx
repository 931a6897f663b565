// The brand wordmark of the top bar, carried inside the script as a data URL so the page needs no
// image file.

const accent = '#1B3A5C';
const width = 320;
const height = 48;
const name = 'Veltrana';

const wordmarkSvg =
  `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}" role="img" aria-label="${name}">` +
  `<g fill="none" stroke="${accent}">` +
  '<circle cx="22" cy="24" r="14" stroke-width="2.5"/>' +
  '<line x1="22" y1="10" x2="22" y2="38" stroke-width="1.25" opacity="0.35"/>' +
  '<line x1="8" y1="24" x2="36" y2="24" stroke-width="1.25" opacity="0.35"/>' +
  '</g>' +
  `<circle cx="22" cy="24" r="5" fill="${accent}"/>` +
  `<text x="48" y="31" fill="${accent}" font-family="Helvetica Neue, Arial, sans-serif" font-size="22" font-weight="600" letter-spacing="0.04em">${name}</text>` +
  '</svg>';

const wordmarkImage = `data:image/svg+xml;base64,${btoa(wordmarkSvg)}`;

/** The wordmark at the drawing's own size, so that its place is kept before the picture is decoded. */
export function Wordmark() {
  return <img src={wordmarkImage} alt={name} width={width} height={height} />;
}
