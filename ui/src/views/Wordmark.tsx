// The brand wordmark, carried inside the script as a data URL so the page needs no image file.

const accent = '#1B3A5C';

const wordmarkSvg =
  '<svg xmlns="http://www.w3.org/2000/svg" width="320" height="48" viewBox="0 0 320 48" role="img" aria-label="Veltrana">' +
  '<!-- Temporary placeholder wordmark, to be replaced by the final artwork. -->' +
  `<g fill="none" stroke="${accent}">` +
  '<circle cx="22" cy="24" r="14" stroke-width="2.5"/>' +
  '<line x1="22" y1="10" x2="22" y2="38" stroke-width="1.25" opacity="0.35"/>' +
  '<line x1="8" y1="24" x2="36" y2="24" stroke-width="1.25" opacity="0.35"/>' +
  '</g>' +
  `<circle cx="22" cy="24" r="5" fill="${accent}"/>` +
  `<text x="48" y="31" fill="${accent}" font-family="Helvetica Neue, Arial, sans-serif" font-size="22" font-weight="600" letter-spacing="0.04em">Veltrana</text>` +
  '</svg>';

export const wordmarkImage = `data:image/svg+xml;base64,${btoa(wordmarkSvg)}`;
