// Whether this is an AddressSanitizer build, for the few places the sanitizers' runtime needs
// room of its own: KORVATELLE_ASAN is 1 there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KORVATELLE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVATELLE_ASAN 1
#endif
#endif
