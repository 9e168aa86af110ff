// A seam for the tests of the host layer's error paths. In a build with
// TORMEX_FAULT_INJECTION every call that the host layer makes to the host's
// file system (open, read, write, close, truncate, stat, directory reads,
// the working directory) first asks injectedFault, which counts the calls
// (or those of one kind, on one path) and makes the chosen one fail, once
// or from then on, with the chosen error. Every other build has no seam: the question is answered
// "no" at compile time.
#pragma once

namespace tormex::platform {

#if defined(TORMEX_FAULT_INJECTION)
inline constexpr bool kFaultSeam = true;
// Counts one host call, named by what it does ("read", "close of an
// output"), with the host path it is about when it has one; true when it is
// to fail, with the host's error code for it.
bool injectedFault(int& error, const char* call, const char* path = nullptr);
#else
inline constexpr bool kFaultSeam = false;
constexpr bool injectedFault(int&, const char*, const char* = nullptr) { return false; }
#endif

}  // namespace tormex::platform
