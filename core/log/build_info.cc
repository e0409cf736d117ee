/*
 * Turns build macros into linkable strings; five have fallbacks, while the date and clock macros
 * must come from the build.
 */
#include "core/log/build_info.h"

#ifndef QUORVEL_CORE_URL
#define QUORVEL_CORE_URL "quorvel"
#endif
#ifndef QUORVEL_CORE_PATH
#define QUORVEL_CORE_PATH "unknown"
#endif
#ifndef QUORVEL_CORE_REVISION
#define QUORVEL_CORE_REVISION "unknown"
#endif
#ifndef QUORVEL_CORE_BUILD_TIME
#define QUORVEL_CORE_BUILD_TIME "unknown"
#endif
#ifndef QUORVEL_CORE_BUILD_JOB
#define QUORVEL_CORE_BUILD_JOB "local"
#endif

// Including the header first gives these constants external linkage, which a plain namespace-scope
// const lacks.
const char kBuildDate[] = QUORVEL_BUILD_DATE;
const char kBuildTime[] = QUORVEL_BUILD_CLOCK;
const char kCoreUrl[] = QUORVEL_CORE_URL;
const char kCorePath[] = QUORVEL_CORE_PATH;
const char kCoreRevision[] = QUORVEL_CORE_REVISION;
const char kCoreBuildTime[] = QUORVEL_CORE_BUILD_TIME;
const char kCoreBuildJob[] = QUORVEL_CORE_BUILD_JOB;
