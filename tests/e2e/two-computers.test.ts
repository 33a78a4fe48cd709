import { spawn, spawnSync, type ChildProcess } from 'node:child_process'
import { mkdir, mkdtemp, readdir, readFile, rm, symlink, writeFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { launchApp, type AppSession } from './harness/app'
import { startDesktop, type Desktop } from './harness/desktop'
import { waitFor } from './harness/processes'
import { boardRow, click, habit, storeWith, todayKey, waitForBoardRows, type StoredHabit } from './support/ui'

// Two Syncthing peers sync the data of two Ritmora instances. Everything runs inside a network
// namespace of its own with only the loopback up, and each peer has every outward feature
// turned off before its first start, so nothing can leave this machine.
const INSIDE = process.env.RITMORA_PRIVATE_NETWORK === '1'
const namespaces = INSIDE || spawnSync('unshare', ['-n', 'true']).status === 0
const syncthing = spawnSync('syncthing', ['--version']).status === 0

interface Peer {
  home: string
  folder: string
  id: string
  apiKey: string
  gui: string
  process?: ChildProcess
}

const FOLDER_ID = 'ritmora'

async function generate(root: string, name: string, port: number): Promise<Peer> {
  const home = join(root, `syncthing-${name}`)
  const folder = join(root, `sync-${name}`)
  const made = spawnSync('syncthing', ['generate', `--home=${home}`, '--no-default-folder', '--skip-port-probing'], {
    encoding: 'utf8',
  })
  if (made.status !== 0) throw new Error(`syncthing generate: ${made.stderr}`)
  const config = await readFile(join(home, 'config.xml'), 'utf8')
  const id = /<device id="([^"]+)"/.exec(config)?.[1]
  const apiKey = /<apikey>([^<]+)<\/apikey>/.exec(config)?.[1]
  if (!id || !apiKey) throw new Error('syncthing generate wrote no device id or API key')
  await mkdir(join(folder, '.stfolder'), { recursive: true })
  // Each computer keeps its own backups, temporaries and merged copies.
  await writeFile(join(folder, '.stignore'), '*.tmp-*\n*.bak\n/merged\n')
  return { home, folder, id, apiKey, gui: `127.0.0.1:${port + 1000}` }
}

// Before the first start: no discovery, relays, NAT traversal, reports or upgrades, and the
// other peer at a loopback address.
async function configure(peer: Peer, other: Peer, port: number, otherPort: number): Promise<void> {
  const file = join(peer.home, 'config.xml')
  const set = (text: string, option: string, value: string) =>
    text.replace(new RegExp(`<${option}>[^<]*</${option}>`), `<${option}>${value}</${option}>`)
  let config = await readFile(file, 'utf8')
  for (const option of [
    'globalAnnounceEnabled',
    'localAnnounceEnabled',
    'relaysEnabled',
    'natEnabled',
    'crashReportingEnabled',
    'startBrowser',
  ])
    config = set(config, option, 'false')
  config = set(config, 'urAccepted', '-1')
  config = set(config, 'autoUpgradeIntervalH', '0')
  config = set(config, 'listenAddress', `tcp://127.0.0.1:${port}`)
  config = config.replace(/\s*<globalAnnounceServer>[^<]*<\/globalAnnounceServer>/g, '')
  config = config.replace(/(<gui [^>]*>\s*<address>)[^<]*/, `$1${peer.gui}`)
  const devices = `<device id="${peer.id}"></device><device id="${other.id}"></device>`
  config = config.replace(
    /(<gui )/,
    `<folder id="${FOLDER_ID}" label="${FOLDER_ID}" path="${peer.folder}" type="sendreceive" rescanIntervalS="60" fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">` +
      `<filesystemType>basic</filesystemType>${devices}<maxConflicts>10</maxConflicts><markerName>.stfolder</markerName></folder>` +
      `<device id="${other.id}" name="other" compression="metadata" introducer="false"><address>tcp://127.0.0.1:${otherPort}</address></device>\n    $1`,
  )
  await writeFile(file, config)
}

async function api<T>(peer: Peer, path: string): Promise<T | undefined> {
  const answer = await fetch(`http://${peer.gui}${path}`, { headers: { 'X-API-Key': peer.apiKey } }).catch(
    () => undefined,
  )
  return answer?.ok ? ((await answer.json()) as T) : undefined
}

const conflictCopies = async (peer: Peer) =>
  (await readdir(peer.folder)).filter((name) => name.includes('sync-conflict'))

async function storedOn(peer: Peer): Promise<StoredHabit[] | undefined> {
  const text = await readFile(join(peer.folder, 'store.bin'), 'utf8').catch(() => undefined)
  if (!text) return undefined
  try {
    return (JSON.parse(text) as { habits: StoredHabit[] }).habits
  } catch {
    return undefined
  }
}

// Runs this file again inside a network namespace of its own, where the test does its work.
function runInsideANamespace() {
  const inside = spawnSync(
    'unshare',
    [
      '-n',
      '--',
      'sh',
      '-c',
      'ip link set lo up && exec npx vitest run --config tests/e2e/vitest.config.ts tests/e2e/two-computers.test.ts',
    ],
    { env: { ...process.env, RITMORA_PRIVATE_NETWORK: '1', NO_COLOR: '1' }, encoding: 'utf8', timeout: 240_000 },
  )
  expect(inside.status, `${inside.stdout}\n${inside.stderr}`).toBe(0)
  expect(inside.stdout).toMatch(/Tests\s+1 passed \(1\)/)
}

const skipReason = !syncthing
  ? 'needs the syncthing package'
  : !namespaces
    ? 'needs a private network namespace (unshare -n), which this machine cannot make'
    : undefined
if (skipReason) console.warn(`two-computers.test.ts: skipped, ${skipReason}`)

describe.skipIf(skipReason !== undefined)('two computers syncing through Syncthing', () => {
  let desktop: Desktop
  let root: string
  const peers: Peer[] = []
  const apps: AppSession[] = []

  beforeAll(async () => {
    if (!INSIDE) return
    desktop = await startDesktop()
    root = await mkdtemp(join(tmpdir(), 'ritmora-two-computers-'))
  })
  afterAll(async () => {
    if (!INSIDE) return
    for (const app of apps) await app.dispose()
    for (const peer of peers) peer.process?.kill('SIGTERM')
    await desktop?.stop()
    await rm(root, { recursive: true, force: true })
  })

  it('keep the ticks two instances made at the same moment, with no conflict copy left', async () => {
    if (!INSIDE) return runInsideANamespace()
    const [a, b] = [await generate(root, 'a', 22001), await generate(root, 'b', 22002)] as [Peer, Peer]
    peers.push(a, b)
    await configure(a, b, 22001, 22002)
    await configure(b, a, 22002, 22001)
    const read = habit('Read')
    const walk = habit('Walk')
    // Both computers start from the same file, as after an earlier sync.
    const start = JSON.stringify(storeWith([read, walk]), null, 2)
    for (const peer of peers) {
      await writeFile(join(peer.folder, 'store.bin'), start)
      peer.process = spawn('syncthing', ['serve', `--home=${peer.home}`, '--no-browser', '--no-restart'], {
        env: { ...process.env, STNODEFAULTFOLDER: '1', STNOUPGRADE: '1' },
        stdio: 'ignore',
      })
    }
    await waitFor('the peers to connect', 60_000, async () => {
      const seen = await api<{ connections: Record<string, { connected: boolean }> }>(a, '/rest/system/connections')
      return seen?.connections[b.id]?.connected ? true : undefined
    })

    // Each instance keeps its data folder to itself and links only the store file.
    for (const peer of peers) {
      const app = await launchApp(desktop, {
        prepare: async (dataDir) => {
          await mkdir(dataDir, { recursive: true })
          await symlink(join(peer.folder, 'store.bin'), join(dataDir, 'store.bin'))
        },
      })
      apps.push(app)
      await waitForBoardRows(app)
    }
    const [first, second] = apps as [AppSession, AppSession]
    await Promise.all([click(first, boardRow('Read')), click(second, boardRow('Walk'))])

    const both = (habits: StoredHabit[] | undefined) =>
      habits?.length === 2 && habits.every((h) => h.log.length === 1 && h.log[0] === todayKey())
    await waitFor('both ticks on both computers, no conflict copy left', 90_000, async () => {
      for (const peer of peers) {
        if (!both(await storedOn(peer))) return undefined
        if ((await conflictCopies(peer)).length > 0) return undefined
      }
      return true
    })
    expect((await storedOn(a))?.map((h) => [h.name, h.log])).toEqual([
      ['Read', [todayKey()]],
      ['Walk', [todayKey()]],
    ])
  }, 250_000)
})
