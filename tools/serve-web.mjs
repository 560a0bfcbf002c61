// Serves the browser version (build-web/) on this machine only, with the types browsers need
// (application/wasm, so the game compiles while it downloads) and gzip for those that ask.
//   node tools/serve-web.mjs [FOLDER] [--port N]   (port 8080, or a free one when it is taken;
//                                                   0 always picks a free one)
// Prints the page's address once it listens. Used by ./play --web and the browser test.
import { createReadStream, promises as fs } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.json': 'application/json',
};

// Starts the server; resolves to its address ("http://127.0.0.1:PORT/pitlane.html").
export function serve(folder, port = 8080) {
  const root = path.resolve(folder);
  const server = createServer(async (request, response) => {
    try {
      const url = new URL(request.url, 'http://localhost');
      const relative = decodeURIComponent(url.pathname).replace(/^\/+/, '') || 'pitlane.html';
      const file = path.resolve(root, relative);
      // Only files inside the folder, whatever the address says.
      if (file !== root && !file.startsWith(root + path.sep)) throw Object.assign(new Error(), { code: 'ENOENT' });
      const stat = await fs.stat(file);
      if (!stat.isFile()) throw Object.assign(new Error(), { code: 'ENOENT' });
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        // A rebuilt game is never mixed with parts of the one before.
        'Cache-Control': 'no-cache',
      };
      const gzip = /\bgzip\b/.test(request.headers['accept-encoding'] || '') &&
                   ['.html', '.js', '.wasm', '.data'].includes(path.extname(file));
      if (gzip) headers['Content-Encoding'] = 'gzip';
      else headers['Content-Length'] = stat.size;
      response.writeHead(200, headers);
      if (request.method === 'HEAD') return response.end();
      const body = createReadStream(file);
      (gzip ? body.pipe(zlib.createGzip({ level: 6 })) : body).pipe(response);
    } catch (error) {
      response.writeHead(error.code === 'ENOENT' ? 404 : 500, { 'Content-Type': 'text/plain' });
      response.end(error.code === 'ENOENT' ? 'not found\n' : 'error\n');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const address = `http://127.0.0.1:${server.address().port}/pitlane.html`;
      resolve({ server, address });
    });
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  let folder = 'build-web';
  let port = 8080;
  let portGiven = false;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--port') {
      port = Number(args[++i]);
      portGiven = true;
    } else {
      folder = args[i];
    }
  }
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('--port takes a number from 0 to 65535');
    process.exit(2);
  }
  const started = serve(folder, port).catch((error) => {
    if (error.code === 'EADDRINUSE' && !portGiven) return serve(folder, 0);
    throw error;
  });
  started.then(({ address }) => {
    console.log(`Pitlane in the browser: ${address}  (Ctrl+C stops the server)`);
  }, (error) => {
    console.error(error.code === 'EADDRINUSE' ? `port ${port} is taken: try another --port` : String(error));
    process.exit(1);
  });
}
