'use strict';
// The servers a browser needs here and the tests start for themselves: an X server (Xvfb)
// for a browser that draws into a real window, and a sound server (PulseAudio with a null
// sink) for one that holds its audio back without an output device. Each runs in a
// directory of its own, is given to the browser through its environment and is stopped
// with its process group when the test is done, so nothing is left running.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');

// The full path of COMMAND on PATH, or null.
function which(command) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir || '.', command);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not here
    }
  }
  return null;
}

// The groups still running and the directories made for them: should the test process end
// before it stops them (a crash, an uncaught error), they go on the way out all the same.
const running = new Set();
const directories = new Set();
process.on('exit', () => {
  for (const pid of running) {
    try {
      process.kill(-pid, 'SIGKILL');
    } catch {
      // gone already
    }
  }
  for (const dir of directories) fs.rmSync(dir, { recursive: true, force: true });
});

// A fresh private directory under the system's temporary one, removed by remove() or at exit.
function temporaryDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  fs.chmodSync(dir, 0o700);
  directories.add(dir);
  return {
    dir,
    remove() {
      fs.rmSync(dir, { recursive: true, force: true });
      directories.delete(dir);
    },
  };
}

// Starts COMMAND as the leader of a process group of its own; stop() ends the whole group
// (a browser's helpers with it) and resolves when the leader is gone.
function startGroup(command, args, options = {}) {
  const child = spawn(command, args, { detached: true, stdio: ['ignore', 'pipe', 'pipe'], ...options });
  if (child.pid) running.add(child.pid);
  const output = [];
  const keep = (chunk) => {
    output.push(chunk.toString());
    if (output.length > 400) output.splice(0, output.length - 400);
  };
  child.stdout?.on('data', keep);
  child.stderr?.on('data', keep);
  const exited = new Promise((resolve) =>
    child.once('exit', (code, signal) => {
      running.delete(child.pid);
      resolve({ code, signal });
    }),
  );
  child.once('error', (error) => keep(`${command}: ${error.message}\n`));
  let stopping = null;
  const stop = () => {
    if (!stopping) {
      stopping = (async () => {
        if (child.exitCode !== null || child.signalCode !== null) return;
        try {
          process.kill(-child.pid, 'SIGTERM');
        } catch {
          return;
        }
        const timer = setTimeout(() => {
          try {
            process.kill(-child.pid, 'SIGKILL');
          } catch {
            // gone already
          }
        }, 3000);
        await exited;
        clearTimeout(timer);
      })();
    }
    return stopping;
  };
  return { child, output, exited, stop, log: () => output.join('') };
}

// Resolves when TEST() is true, polling every 50 ms; rejects after TIMEOUT ms with WHAT.
async function until(test, timeout, what) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${timeout} ms: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// An X server on a display it picks itself (-displayfd): { display, stop }.
async function startXvfb({ screen = '1280x1024x24' } = {}) {
  const command = which('Xvfb');
  if (!command) throw new Error('Xvfb is not installed (tools/install-deps.sh installs it)');
  const server = startGroup(command, ['-displayfd', '3', '-screen', '0', screen, '-nolisten', 'tcp'], {
    stdio: ['ignore', 'pipe', 'pipe', 'pipe'],
  });
  let number = '';
  server.child.stdio[3].on('data', (chunk) => {
    number += chunk.toString();
  });
  await until(() => /\n/.test(number) || server.child.exitCode !== null, 10000, 'Xvfb to name its display').catch(
    async (error) => {
      await server.stop();
      throw error;
    },
  );
  if (!/^\d+\n/.test(number)) {
    await server.stop();
    throw new Error(`Xvfb did not start: ${server.log()}`);
  }
  return { display: `:${number.trim()}`, stop: server.stop, log: server.log };
}

// A sound server of our own with one null sink as its default output, in a fresh runtime
// directory, reached through a socket there: { env, dir, stop } where ENV is what a browser
// needs to find it (and not the user's own server).
async function startPulse() {
  const command = which('pulseaudio');
  if (!command) throw new Error('pulseaudio is not installed (tools/install-deps.sh installs it)');
  const runtime = temporaryDir('tovrainv-pulse-');
  const dir = runtime.dir;
  const socket = path.join(dir, 'native');
  const env = {
    ...process.env,
    HOME: dir,
    XDG_RUNTIME_DIR: dir,
    XDG_CONFIG_HOME: path.join(dir, 'config'),
    PULSE_RUNTIME_PATH: dir,
  };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  delete env.DISPLAY;
  const server = startGroup(
    command,
    [
      '-n', // no configuration files: only the modules named here
      '--daemonize=no',
      '--exit-idle-time=-1',
      '--use-pid-file=no',
      '--log-target=stderr',
      `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`,
      '--load=module-null-sink sink_name=tovra_null sink_properties=device.description=tovra-null',
    ],
    { env },
  );
  const stop = async () => {
    await server.stop();
    runtime.remove();
  };
  try {
    await until(() => fs.existsSync(socket) || server.child.exitCode !== null, 10000, 'the sound server to open its socket');
    if (!fs.existsSync(socket)) throw new Error(`pulseaudio did not start: ${server.log()}`);
  } catch (error) {
    await stop();
    throw error;
  }
  const clientEnv = { PULSE_SERVER: `unix:${socket}`, PULSE_SINK: 'tovra_null' };
  return { env: clientEnv, dir, stop, log: server.log };
}

// A TCP port nobody listens on now, for a driver that must be told one.
function freePort() {
  const net = require('node:net');
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

module.exports = { which, startGroup, temporaryDir, until, startXvfb, startPulse, freePort };
