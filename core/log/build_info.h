// Facts fixed when the program is built, written at the start of every log.
#ifndef CORE_LOG_BUILD_INFO_H_
#define CORE_LOG_BUILD_INFO_H_

extern const char kBuildDate[];  // "Mon d yyyy"
extern const char kBuildTime[];  // "hh:mm:ss"
extern const char kCoreUrl[];
extern const char kCorePath[];
extern const char kCoreRevision[];
extern const char kCoreBuildTime[];
extern const char kCoreBuildJob[];

#endif  // CORE_LOG_BUILD_INFO_H_
