// Whether this test binary was built with the sanitizers. Their runtime
// opens descriptors of its own (a pipe to test memory before it reads a
// vtable): a test that leaves the process no descriptor would see faults
// reported that are not there, so it skips in that build.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define TINDREL_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TINDREL_SANITIZED)
#define TINDREL_SANITIZED 1
#endif

#ifdef TINDREL_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
