// PDFium stays initialised for the whole fuzzing process.
#pragma once

namespace fuzzing {

void KeepPdfiumInitialised();

}  // namespace fuzzing
