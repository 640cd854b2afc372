/*
 * Fills a buffer from getrandom, looping because one call may return fewer bytes than asked or be
 * interrupted by a signal.
 */
#include "platform/RandomSource.h"

#include <cerrno>
#include <sys/random.h>

namespace corvane {

bool RandomBytes(void* buf, size_t len)
{
    auto* p = static_cast<unsigned char*>(buf);
    while (len > 0) {
        ssize_t n = getrandom(p, len, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace corvane
