import { spawn } from 'node:child_process'
import { chmod, copyFile, mkdir, mkdtemp, readFile, rm, symlink, writeFile } from 'node:fs/promises'
import { createServer, type Server } from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'

const repo = resolve(import.meta.dirname, '../..')

// A checkout whose dev host is a stand-in: it fetches the page it was sent to, then quits.
let checkout: string
beforeAll(async () => {
  checkout = await mkdtemp(join(tmpdir(), 'ritmora-dev-'))
  await mkdir(join(checkout, 'scripts'))
  await copyFile(join(repo, 'scripts/dev.sh'), join(checkout, 'scripts/dev.sh'))
  for (const kept of ['ui', 'node_modules', 'package.json', 'tsconfig.json'])
    await symlink(join(repo, kept), join(checkout, kept))
  const host = join(checkout, 'build/dev/host/ritmora')
  await mkdir(join(checkout, 'build/dev/host'), { recursive: true })
  await writeFile(host, `#!/bin/sh\ncurl -fs "http://localhost:$DEV_PORT/" > '${join(checkout, 'page.html')}'\n`)
  await chmod(host, 0o755)
})
afterAll(() => rm(checkout, { recursive: true, force: true }))

async function freePort(): Promise<number> {
  const server = await listen(0)
  const { port } = server.address() as { port: number }
  await new Promise((done) => server.close(done))
  return port
}

const listen = (port: number) =>
  new Promise<Server>((done, fail) => {
    const server = createServer()
    server.once('error', fail)
    server.listen(port, 'localhost', () => done(server))
  })

function runDev(port: number, args: string[] = []) {
  const started = Date.now()
  return new Promise<{ status: number | null; stderr: string; ms: number }>((done) => {
    const child = spawn('scripts/dev.sh', args, { cwd: checkout, env: { ...process.env, DEV_PORT: String(port) } })
    let stderr = ''
    child.stderr.on('data', (chunk) => (stderr += chunk))
    child.on('exit', (status) => done({ status, stderr, ms: Date.now() - started }))
  })
}

// Whether something still listens there: then the port cannot be taken again.
const holdsPort = (port: number) =>
  listen(port).then(
    (server) => new Promise<boolean>((done) => server.close(() => done(false))),
    () => true,
  )

describe('make dev', () => {
  it('serves the UI on DEV_PORT and stops the server once the window has closed', async () => {
    const port = await freePort()
    const { status } = await runDev(port)
    expect(status).toBe(0)
    expect(await readFile(join(checkout, 'page.html'), 'utf8')).toContain('<div id="app">')
    expect(await holdsPort(port)).toBe(false)
  })

  // make dev checks with --check-port before it builds, and the script again before it serves.
  it.each([[], ['--check-port']])('fails at once with one line when the port is taken (%s)', async (...args) => {
    const port = await freePort()
    const squatter = await listen(port)
    try {
      const { status, stderr, ms } = await runDev(port, args)
      expect(status).toBe(1)
      expect(stderr.trimEnd().split('\n')).toEqual([
        `port ${port} is already in use: stop what holds it, or choose another with DEV_PORT=<port>`,
      ])
      expect(ms).toBeLessThan(5000)
    } finally {
      await new Promise((done) => squatter.close(done))
    }
  })
})
