// The natives of the source-metrics service: collecting the files to
// measure (services.FileCollector) and measuring them, one file or a batch on
// several threads (services.MetricsScanner). None of them raises, except the
// collector's IOException for a failure outside single files.
#pragma once

#include <cstdint>

extern "C" {
bool services_MetricsScanner__scanFastInto(void *path, void *language, bool countComplexity, bool countUnique,
                                           void *target);
void services_MetricsScanner__scanBatchFastInto(void *paths, void *languages, void *targets, bool countComplexity,
                                                bool countUnique, std::int64_t threadCount);
void *services_FileCollector__collectFast(void *options);
}
