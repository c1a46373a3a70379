/* Preloaded (LD_PRELOAD) into a host under test: the first accept on the listening socket of port HOLD_ACCEPT_PORT
 * waits until the test opens the FIFO HOLD_ACCEPT_RELEASE for writing, so that the server's answers are held back
 * while its clients' connections wait in the kernel's queue. Every other accept, in every process, is untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

static pthread_mutex_t release_lock = PTHREAD_MUTEX_INITIALIZER;
static int released = 0;

static int held_port(int fd) {
  const char *wanted = getenv("HOLD_ACCEPT_PORT");
  if (!wanted) return 0;
  struct sockaddr_storage local;
  socklen_t length = sizeof local;
  if (getsockname(fd, (struct sockaddr *)&local, &length) != 0) return 0;
  int port = 0;
  if (local.ss_family == AF_INET) port = ntohs(((struct sockaddr_in *)&local)->sin_port);
  if (local.ss_family == AF_INET6) port = ntohs(((struct sockaddr_in6 *)&local)->sin6_port);
  return port != 0 && port == atoi(wanted);
}

static void wait_for_release(int fd) {
  const char *fifo = getenv("HOLD_ACCEPT_RELEASE");
  if (!fifo || !held_port(fd)) return;
  pthread_mutex_lock(&release_lock);
  if (!released) {
    int end = open(fifo, O_RDONLY); /* returns once the test opens the other end */
    if (end >= 0) close(end);
    released = 1;
  }
  pthread_mutex_unlock(&release_lock);
}

int accept4(int fd, struct sockaddr *address, socklen_t *length, int flags) {
  static int (*next)(int, struct sockaddr *, socklen_t *, int);
  if (!next) next = (int (*)(int, struct sockaddr *, socklen_t *, int))dlsym(RTLD_NEXT, "accept4");
  wait_for_release(fd);
  return next(fd, address, length, flags);
}

int accept(int fd, struct sockaddr *address, socklen_t *length) {
  static int (*next)(int, struct sockaddr *, socklen_t *);
  if (!next) next = (int (*)(int, struct sockaddr *, socklen_t *))dlsym(RTLD_NEXT, "accept");
  wait_for_release(fd);
  return next(fd, address, length);
}
