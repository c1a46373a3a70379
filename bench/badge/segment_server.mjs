// A loopback stand-in for a video CDN: GET /segment?bytes=N answers N bytes. It counts every byte it wrote to
// every connection, closed ones included, which is what the client's sockets received.
import { createServer } from 'node:http';

const PAYLOAD = Buffer.alloc(4 << 20, 7);

/** `closeEach`: answer with Connection: close, so that every segment comes over a new connection. */
export async function startSegmentServer({ port = 0, closeEach = false } = {}) {
  const sockets = new Set();
  const server = createServer((request, response) => {
    const bytes = Math.min(PAYLOAD.length, Number(new URL(request.url, 'http://x').searchParams.get('bytes')) || 0);
    response.writeHead(200, {
      'Access-Control-Allow-Origin': '*',
      'Content-Type': 'application/octet-stream',
      'Content-Length': bytes,
      'Cache-Control': 'no-store',
      ...(closeEach ? { Connection: 'close' } : {}),
    });
    response.end(PAYLOAD.subarray(0, bytes));
  });
  server.on('connection', (socket) => sockets.add(socket));
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    bytesSent: () => [...sockets].reduce((sum, socket) => sum + socket.bytesWritten, 0),
    connections: () => sockets.size,
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}
