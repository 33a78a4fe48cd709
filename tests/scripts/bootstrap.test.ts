import { execFile } from 'node:child_process'
import { chmod, mkdir, mkdtemp, readdir, readFile, rm, symlink, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'

const script = resolve(import.meta.dirname, '../../scripts/bootstrap.sh')
// Commands the script may reach that each case replaces, or hides when it has none.
const replaced = new Set(['node', 'npm', 'npx', 'apt-get', 'apt-cache', 'dpkg', 'sudo'])

let root: string
let system: string
beforeAll(async () => {
  root = await mkdtemp(join(tmpdir(), 'ritmora-bootstrap-'))
  // The machine's commands without Node.js and the package tools.
  system = join(root, 'system')
  await mkdir(system)
  for (const name of await readdir('/usr/bin')) {
    if (!replaced.has(name)) await symlink(join('/usr/bin', name), join(system, name))
  }
})
afterAll(() => rm(root, { recursive: true, force: true }))

interface Machine {
  /** What `node --version` says, or undefined when there is no node. */
  node?: string
  /** The nodejs version apt would install. */
  offered?: string
}

async function bootstrapOn(machine: Machine, name: string) {
  const bin = join(root, name)
  const calls = join(bin, 'calls.log')
  await mkdir(bin)
  const fake = async (command: string, body: string) => {
    await writeFile(join(bin, command), `#!/bin/sh\n${body}\n`)
    await chmod(join(bin, command), 0o755)
  }
  const record = `echo "$(basename "$0") $*" >> '${calls}'`
  await fake('apt-get', record)
  await fake('npm', record)
  await fake('sudo', '"$@"')
  // Every Debian package is there already but Node.js, which comes from anywhere.
  await fake('dpkg', `[ "$2" != nodejs ] || [ -n '${machine.node ?? ''}' ]`)
  await fake(
    'apt-cache',
    `printf 'nodejs:\\n  Installed: (none)\\n  Candidate: %s\\n' '${machine.offered ?? '(none)'}'`,
  )
  if (machine.node) await fake('node', `echo v${machine.node}`)

  const outcome = await new Promise<{ status: number; stderr: string }>((done) =>
    execFile('/usr/bin/bash', [script], { env: { PATH: `${bin}:${system}`, HOME: root } }, (error, _, stderr) =>
      done({ status: error ? Number(error.code) : 0, stderr }),
    ),
  )
  const log = await readFile(calls, 'utf8').catch(() => '')
  return {
    ...outcome,
    installs: log.split('\n').filter((line) => line.startsWith('apt-get') && line.includes(' install ')),
  }
}

describe('the Node.js check of bootstrap.sh', () => {
  it.each([
    { machine: { node: '18.19.0' }, line: 'Node.js 18.19.0 cannot build the UI: install Node.js 20.19 or newer' },
    { machine: { node: '20.18.3' }, line: 'Node.js 20.18.3 cannot build the UI: install Node.js 20.19 or newer' },
    {
      machine: { offered: '18.19.0+dfsg-6~deb12u2' },
      line: 'Node.js is missing and apt offers 18.19.0+dfsg-6~deb12u2',
    },
    { machine: {}, line: 'Node.js is missing and apt offers (none)' },
  ])('stops with one line and installs nothing on $machine', async ({ machine, line }) => {
    const { status, stderr, installs } = await bootstrapOn(machine, `stop-${machine.node ?? machine.offered}`)
    expect(status).toBe(1)
    expect(stderr.trimEnd().split('\n')).toEqual([expect.stringContaining(line)])
    expect(installs).toEqual([])
  })

  it.each(['20.19.0', '22.12.0'])('goes on with Node.js %s and installs no other', async (node) => {
    const { status, installs } = await bootstrapOn({ node, offered: '18.19.0+dfsg-6~deb12u2' }, `go-${node}`)
    expect(status).toBe(0)
    expect(installs).toEqual([])
  })

  it('installs a missing Node.js when apt offers one new enough', async () => {
    const { status, installs } = await bootstrapOn({ offered: '20.19.2-1nodesource1' }, 'offered')
    expect(status).toBe(0)
    expect(installs).toEqual([expect.stringMatching(/ install .* nodejs$/)])
  })
})
