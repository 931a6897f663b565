// The command line's text model as a test build has it: the shipped R-7350 and the tests' R-9000, so
// that a native test can run `check --device r9000` through the program's own loading of the bundle.

import { textModelApiFor, type TextModelApi } from '../cli/textModel';
import { shippedDevices } from '../model';
import { r9000 } from './r9000';

(globalThis as { veltranaModel?: TextModelApi }).veltranaModel = textModelApiFor([
  ...shippedDevices,
  r9000,
]);
