// Loaded into the SIP line's baresip with the control guard. baresip's SIP
// library follows a 3xx redirect of a call by itself and calls the new
// Contact, unseen: the window would name the number dialled while another
// answered. Its response handlers first ask sip_request_loops() whether a
// request goes round in circles; this answers yes for every 3xx, so the
// call (or a registration) ends with the redirect's status ("302 Moved
// Temporarily"), which the dialer then reports. Every other status is the
// library's own answer.
#include <dlfcn.h>

#include <cstdint>

struct sip_loopstate;

namespace {

using LoopsFunction = bool (*)(sip_loopstate*, std::uint16_t);

}  // namespace

extern "C" bool sip_request_loops(sip_loopstate* state, std::uint16_t status) {
  if (status >= 300 && status <= 399) return true;
  static const auto real =
      reinterpret_cast<LoopsFunction>(dlsym(RTLD_NEXT, "sip_request_loops"));
  return real != nullptr && real(state, status);
}
