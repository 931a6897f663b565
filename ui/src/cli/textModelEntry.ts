// The command line's text model: the reader, writer and rules, bundled alone as a classic script that
// leaves its interface on the global object, as the whole model (modelEntry.ts) does.

import { textModelApi, type TextModelApi } from './textModel';

(globalThis as { veltranaModel?: TextModelApi }).veltranaModel = textModelApi;
