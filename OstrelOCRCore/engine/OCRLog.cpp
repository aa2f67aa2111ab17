/*
 * Explicitly instantiates the log facade for OCRLogConfig in this translation unit.
 */
#include "OstrelOCRCore/OCRLog.h"

template struct ostrel::LogFacade<OCRLogConfig>;
