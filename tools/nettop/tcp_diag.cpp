/*
 * Asks the kernel over netlink for the TCP sockets of one address family and stores their byte
 * counters by inode. dump_tcp_sockets opens a socket for the call, dump_family sends a single
 * request and reads reply datagrams until the end marker or an error, and record turns each reply
 * message into a table entry. Nothing here locks the table or the error string, so calls running
 * in parallel need their own.
 */
#include "tcp_diag.h"

#include "unique_fd.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace tessellon::nettop {
namespace {

void record(const inet_diag_msg& msg, const nlmsghdr& header, SocketTable& table) {
  if (msg.idiag_inode == 0) return;  // TIME_WAIT and similar: no longer held by any process
  SocketBytes bytes;
  // What remains after the fixed part is attributes. The caller has checked that the message holds
  // at least that part, so this is never negative; at exactly that size it is 0, the loop does not
  // run and both counters stay 0.
  int length = static_cast<int>(header.nlmsg_len - NLMSG_LENGTH(sizeof msg));
  for (auto* attr = reinterpret_cast<const rtattr*>(&msg + 1); RTA_OK(attr, length); attr = RTA_NEXT(attr, length)) {
    if (attr->rta_type != INET_DIAG_INFO) continue;
    // Older kernels send a shorter tcp_info; take the counters only when present.
    constexpr std::size_t needed = offsetof(tcp_info, tcpi_bytes_received) + sizeof(std::uint64_t);
    // tcpi_bytes_acked lies before tcpi_bytes_received in tcp_info, so a payload that reaches the
    // end of the latter holds both.
    if (RTA_PAYLOAD(attr) < needed) break;
    const auto* data = static_cast<const char*>(RTA_DATA(attr));
    // Copied rather than read through a pointer, as netlink aligns attributes to 4 bytes and these
    // counters have 8.
    std::memcpy(&bytes.in, data + offsetof(tcp_info, tcpi_bytes_received), sizeof bytes.in);
    std::memcpy(&bytes.out, data + offsetof(tcp_info, tcpi_bytes_acked), sizeof bytes.out);
    break;
  }
  // Keeps the first entry if an inode is already in the table.
  table.try_emplace(msg.idiag_inode, bytes);
}

bool dump_family(int sock, std::uint8_t family, SocketTable& table, std::string& error) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.header.nlmsg_seq = family;
  message.request.sdiag_family = family;
  message.request.sdiag_protocol = IPPROTO_TCP;
  // Every state bit is set, so sockets without an inode are reported too; record drops those.
  message.request.idiag_states = ~0u;
  // Extension bits count from zero while the attribute numbers start at one: INET_DIAG_INFO is 2,
  // so bit 1 is set. Without it the replies would carry no tcp_info and the counters would stay 0.
  message.request.idiag_ext = 1u << (INET_DIAG_INFO - 1);

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(sock, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
    error = std::string("sock_diag request failed: ") + std::strerror(errno);
    return false;
  }

  std::vector<char> storage(64 * 1024);  // new[] alignment suits nlmsghdr
  char* buffer = storage.data();
  for (;;) {
    ssize_t received = recv(sock, buffer, storage.size(), 0);
    if (received < 0) {
      if (errno == EINTR) continue;
      error = std::string("sock_diag read failed: ") + std::strerror(errno);
      return false;
    }
    if (received == 0) return true;
    int remaining = static_cast<int>(received);
    // One datagram can hold several messages, and a dump can span several datagrams, so only
    // NLMSG_DONE marks its regular end.
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
      if (header->nlmsg_type == NLMSG_DONE) return true;
      if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        // The kernel reports the error as a negative errno value, hence the sign change for
        // strerror.
        error = std::string("sock_diag dump failed: ") + std::strerror(-failure->error);
        return false;
      }
      if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
          header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        continue;
      record(*static_cast<const inet_diag_msg*>(NLMSG_DATA(header)), *header, table);
    }
  }
}

}  // namespace

bool dump_tcp_sockets(int family, SocketTable& table, std::string& error) {
  // A socket of its own keeps the replies of this dump apart from those of another one running at
  // the same time.
  UniqueFd sock(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (sock.get() < 0) {
    error = std::string("cannot open sock_diag socket: ") + std::strerror(errno);
    return false;
  }
  return dump_family(sock.get(), static_cast<std::uint8_t>(family), table, error);
}

}  // namespace tessellon::nettop
