// Prints "<key> <file>" for each host source in a compile database: the key hashes everything
// clang-tidy's result depends on, the file as the preprocessor hands it over with every header,
// comment (NOLINT) and macro definition in it, the compile command, the tool's version and the
// check configuration. A file whose key was clean before needs no new run.
//   node scripts/tidy-keys.mjs <compile_commands.json> <jobs>
import { execFile } from 'node:child_process'
import { createHash } from 'node:crypto'
import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { promisify } from 'node:util'

const run = promisify(execFile)
const [database, jobs = '4'] = process.argv.slice(2)
const host = resolve('host') + '/'
const entries = JSON.parse(readFileSync(database, 'utf8')).filter(({ file }) => file.startsWith(host))
const { stdout: version } = await run('clang-tidy', ['--version'])
const shared = version + readFileSync('.clang-tidy', 'utf8')

// The compile command, with clang's preprocessor in place of the compiler and no object file.
const preprocess = (command) =>
  command.replace(/^\S+/, 'clang++-14').replace(/ -o \S+/, '').replace(/ -c /, ' ') + ' -E -C -dD'

async function key({ directory, command }) {
  const { stdout } = await run('sh', ['-c', preprocess(command)], { cwd: directory, maxBuffer: 1 << 30 })
  return createHash('sha256').update(shared).update(command).update(stdout).digest('hex')
}

const keys = new Map()
const queue = [...new Map(entries.map((entry) => [entry.file, entry])).values()]
await Promise.all(
  Array.from({ length: Number(jobs) }, async () => {
    for (let entry = queue.shift(); entry; entry = queue.shift()) keys.set(entry.file, await key(entry))
  }),
)
for (const [file, hash] of [...keys].sort()) console.log(`${hash} ${file}`)
