// Opens and closes the read-write memory mapping that backs the log buffer.
#ifndef CORE_COMM_MMAP_UTIL_H_
#define CORE_COMM_MMAP_UTIL_H_

#include <boost/iostreams/device/mapped_file.hpp>
#include <cstddef>

// Maps |path| read-write into |handle|. A missing file is created with |size|
// bytes, all written as zeros so the space is really taken on disk; an existing
// file is mapped at its own length. False on any failure (a half-made file is
// removed).
bool OpenMappedFile(const char* path, size_t size, boost::iostreams::mapped_file& handle);

void CloseMappedFile(boost::iostreams::mapped_file& handle);

#endif  // CORE_COMM_MMAP_UTIL_H_
