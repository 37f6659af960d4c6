#include "platform/host/host_syslog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/pc/cp437.h"

namespace {

constexpr int kFacilityUser = 1 << 3;
constexpr char kIdent[] = "tindrel";
constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Every byte of a whole counted text as a three-byte glyph, a few texts to
// a record, and the header.
constexpr std::size_t kRecordBytes = 4096;

struct Record {
  char bytes[kRecordBytes];
  std::size_t len = 0;

  void put(const char* b, std::size_t n) {
    if (n > sizeof bytes - len) n = sizeof bytes - len;
    std::memcpy(bytes + len, b, n);
    len += n;
  }
  // UTF-8 as it is, cut only between two characters.
  void put_utf8(std::string_view text) {
    std::size_t n = text.size();
    if (n > sizeof bytes - len) {
      n = sizeof bytes - len;
      while (n > 0 && (static_cast<std::uint8_t>(text[n]) & 0xC0) == 0x80) --n;
    }
    put(text.data(), n);
  }
  void put_text(std::string_view text) {
    for (char c : text) {
      auto byte = static_cast<std::uint8_t>(c);
      if (byte >= 0x20 && byte < 0x7F) {
        put(&c, 1);
      } else {
        const Utf8Glyph& g = cp437_utf8(byte);
        // A glyph is sent whole or not at all: a record cut short stays UTF-8.
        if (g.len > sizeof bytes - len) return;
        put(g.bytes, g.len);
      }
    }
  }
};

void put_header(Record& r, int priority) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char header[96];
  int n = std::snprintf(header, sizeof header,
                        "<%d>%s %2d %02d:%02d:%02d %s[%d]: ", kFacilityUser | (priority & 7),
                        kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec, kIdent, static_cast<int>(::getpid()));
  if (n <= 0) return;
  auto len = static_cast<std::size_t>(n);
  r.put(header, len < sizeof header ? len : sizeof header - 1);
}

const char* socket_path() {
  const char* named = std::getenv("TINDREL_SYSLOG_SOCKET");
  return named != nullptr && *named != '\0' ? named : "/dev/log";
}

}  // namespace

void host_syslog(int priority, std::span<const JournalPart> parts) {
  Record r;
  put_header(r, priority);
  for (const JournalPart& part : parts) part.utf8 ? r.put_utf8(part.text) : r.put_text(part.text);

  sockaddr_un to{};
  to.sun_family = AF_UNIX;
  const char* path = socket_path();
  if (std::strlen(path) >= sizeof to.sun_path) return;
  std::strcpy(to.sun_path, path);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // Never waited for: the door is on its way out, and the BBS waits for it.
  ::sendto(fd, r.bytes, r.len, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
           sizeof to);
  ::close(fd);
}
