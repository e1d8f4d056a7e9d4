// The POSIX headers of the tests that run on both systems; on Windows the
// one call they share, mkdir(path, mode), over the wide call with a UTF-8
// path. The tests that need the POSIX process model (fork, setuid, rlimits,
// FIFOs, links) are built on POSIX only.
#pragma once

#ifdef _WIN32
#include <string>

int mkdir(const char* path, int mode);
#else
#include <sys/stat.h>
#include <unistd.h>
#endif
