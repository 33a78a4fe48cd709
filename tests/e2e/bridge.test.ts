import { readFile } from 'node:fs/promises'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { appForFile } from './harness/suite'

const seeded = {
  habits: [{ id: 'b1', name: 'Read', description: 'Ten pages', isImportant: true, log: [] }],
  init: true,
}

const { app } = appForFile({ store: seeded })

describe('calls from the page', () => {
  it.each([
    [
      'a window-changing operation',
      'windowSetTitle',
      { title: 'Changed' },
      'Command windowSetTitle not allowed by ACL',
    ],
    [
      'a web-view operation',
      'webviewNavigate',
      { url: 'https://example.com/' },
      'Command webviewNavigate not allowed by ACL',
    ],
    ['an unknown program command', 'selfDestruct', {}, 'Command selfDestruct not found'],
  ])('refuses %s', async (_what, cmd, args, reason) => {
    expect(await app.invoke(cmd, args)).toEqual({ ok: false, reason })
  })

  it('leaves the window title alone after a refused change', async () => {
    expect(await app.invoke('windowTitle')).toEqual({ ok: true, value: 'Ritmora' })
  })

  it('answers greet, and refuses a greet without a name without harm', async () => {
    const greeting = await app.invoke('greet', { name: 'Ada' })
    expect(greeting).toMatchObject({ ok: true })
    expect((greeting as { value: string }).value).toMatch(/^Hello, Ada! \S/)
    expect(await app.invoke('greet', { name: 7 })).toMatchObject({ ok: false })
    expect(await app.invoke('greet', { name: '' })).toMatchObject({
      ok: true,
      value: expect.stringMatching(/^Hello, ! /),
    })
  })

  it('refuses a message that carries the wrong run key', async () => {
    const answer = await app.invoke('greet', { name: 'Ada' }, 'not-the-run-key-0000')
    expect(answer).toMatchObject({ ok: false, reason: expect.stringContaining('key') })
  })

  it('keeps the message handler out of the page world and of child frames', async () => {
    const reach = await app.execute<{ handler: boolean; frameBridge: boolean }>(`
      const frame = document.createElement('iframe')
      document.body.append(frame)
      const result = {
        handler: Boolean(window.webkit?.messageHandlers?.ritmora),
        frameBridge: Boolean(frame.contentWindow.__RITMORA__),
      }
      frame.remove()
      return result
    `)
    expect(reach).toEqual({ handler: false, frameBridge: false })
  })

  it('reads the store file from the user data directory', async () => {
    const opened = await app.invoke('storeOpen', { path: 'store.bin' })
    expect(opened).toMatchObject({ ok: true })
    const handle = (opened as { value: unknown }).value
    expect(await app.invoke('storeGet', { handle, key: 'habits' })).toEqual({ ok: true, value: [seeded.habits, true] })
  })

  it('carries text the host cannot take as it is without losing the call', async () => {
    // JSON.stringify writes a lone surrogate as an escape the host must repair, not reject.
    const answer = await app.invoke('greet', { name: 'A\ud800B' })
    expect(answer).toEqual({ ok: true, value: expect.stringMatching(/^Hello, A\ufffdB! /) })
  })

  it('answers every malformed call with an error, keeps answering others and leaves the store file alone', async () => {
    const file = join(app.dataDir, 'store.bin')
    const before = await readFile(file)
    const outcome = await app.execute<{ settled: { ok: boolean; reason: string }[]; greeting: unknown }>(`
      const invoke = window.__RITMORA__.invoke
      let deep = 0
      for (let i = 0; i < 5000; i++) deep = [deep]
      const bad = [
        [42, {}],
        [null, {}],
        [{ cmd: 'storeSet' }, {}],
        ['storeOpen', [1]],
        ['storeOpen', 'store.bin'],
        ['storeOpen', { path: '../store.bin' }],
        ['storeOpen', { path: '/etc/passwd' }],
        ['storeOpen', { path: 'store.bin\\u0000x' }],
        ['storeOpen', { path: 7 }],
        ['storeSet', { handle: 4000000000, key: 'habits', value: [] }],
        ['storeSet', { handle: -1, key: 'habits', value: [] }],
        ['storeSet', { handle: 1, key: 'habits', value: deep }],
        ['storeSet', { handle: 1, key: 7, value: [] }],
        ['storeSet', { handle: 1, key: 'habits' }],
        ['storeGet', { handle: 'one', key: 'habits' }],
        ['notificationShow', { options: 'Ritmora' }],
        ['notificationShow', { options: { body: 'no title' } }],
        ['linkOpen', { url: 42 }],
        ['shellOpen', {}],
        ['greet', { name: ['Ada'] }],
        ['store\\ud800Open', {}],
      ]
      // A good call sent amid the bad ones must not wait for them.
      const calls = bad.map(([cmd, args]) => invoke(cmd, args))
      const greeting = await invoke('greet', { name: 'Ada' })
      const settled = await Promise.all(calls.map((call) =>
        call.then((value) => ({ ok: true, reason: JSON.stringify(value) }), (reason) => ({ ok: false, reason: String(reason) }))))
      return { settled, greeting }
    `)
    expect(outcome.greeting).toEqual(expect.stringMatching(/^Hello, Ada! /))
    for (const answer of outcome.settled) expect(answer).toEqual({ ok: false, reason: expect.stringMatching(/\S/) })
    expect(await app.invoke('windowTitle')).toEqual({ ok: true, value: 'Ritmora' })
    // Past the save delay, so a write that slipped through would show.
    await new Promise((resolve) => setTimeout(resolve, 300))
    expect(await readFile(file)).toEqual(before)
  })

  it('applies a burst of writes in the order the page made them', async () => {
    const last = await app.execute<unknown>(`
      const invoke = window.__RITMORA__.invoke
      const handle = await invoke('storeOpen', { path: 'store.bin' })
      const history = Array.from({ length: 20000 }, (_, day) => 'day ' + day)
      // Long and short calls alternate without waiting, so one overtaking another would show.
      const writes = []
      for (let i = 1; i <= 40; i++) writes.push(invoke('storeSet', { handle, key: 'order', value: i % 2 ? { i, history } : { i } }))
      await Promise.all(writes)
      const [value] = await invoke('storeGet', { handle, key: 'order' })
      return value.i
    `)
    expect(last).toBe(40)
  })

  it('keeps the order of calls around one carried in parts, and its text whole', async () => {
    const seen = await app.execute<unknown>(`
      const invoke = window.__RITMORA__.invoke
      const handle = await invoke('storeOpen', { path: 'store.bin' })
      // Emoji are two characters each, so with one or two letters before them a part ends
      // between the halves of one in either case.
      const long = (lead) => lead + '\u{1F600}'.repeat(400000)
      const calls = []
      for (let i = 1; i <= 6; i++) {
        const value = i % 3 === 0 ? { i } : { i, text: long('x'.repeat(i % 3)) }
        calls.push(invoke('storeSet', { handle, key: 'order', value }))
        calls.push(invoke('storeGet', { handle, key: 'order' }))
      }
      const answers = await Promise.all(calls)
      return answers.filter((_, at) => at % 2 === 1).map(([value]) => [value.i, value.text === undefined || value.text === long('x'.repeat(value.i % 3))])
    `)
    expect(seen).toEqual([1, 2, 3, 4, 5, 6].map((i) => [i, true]))
  })

  it('hands a large answer over once, whole, and to no one guessing its address', async () => {
    const outcome = await app.execute<{ same: boolean; again: number; guessed: number }>(`
      const invoke = window.__RITMORA__.invoke
      const handle = await invoke('storeOpen', { path: 'store.bin' })
      // Past the size the host holds for a fetch; text beyond ASCII shows the bytes are read as UTF-8.
      const value = Array.from({ length: 20000 }, (_, day) => ({ day, note: 'Já \u00e9t\u00e9 \u2713 \ud83d\ude00' }))
      await invoke('storeSet', { handle, key: 'large', value })
      const addresses = []
      const onReply = (event) => {
        const held = JSON.parse(event.detail).held
        if (held) addresses.push(held)
      }
      window.addEventListener('ritmora:reply', onReply)
      const [read] = await invoke('storeGet', { handle, key: 'large' })
      window.removeEventListener('ritmora:reply', onReply)
      const status = async (address) => (await fetch(address, { cache: 'no-store' })).status
      return {
        same: addresses.length === 1 && JSON.stringify(read) === JSON.stringify(value),
        again: addresses.length === 1 ? await status(addresses[0]) : 0,
        guessed: await status('ritmora://localhost/.reply/0123456789abcdef0123456789abcdef'),
      }
    `)
    expect(outcome).toEqual({ same: true, again: 404, guessed: 404 })
  })

  it('passes the arguments on as the page wrote them, without letting them name the run key', async () => {
    const answers = await app.execute<unknown[]>(`
      // Raw calls, as page code could send them around the bridge.
      const call = (id, args) => new Promise((resolve) => {
        const onReply = (event) => {
          const reply = JSON.parse(event.detail)
          if (reply.id !== id) return
          window.removeEventListener('ritmora:reply', onReply)
          resolve({ ok: reply.ok, value: reply.value })
        }
        window.addEventListener('ritmora:reply', onReply)
        window.dispatchEvent(new CustomEvent('ritmora:call', { detail: JSON.stringify({ id, cmd: 'greet' }) + '\\n' + args }))
      })
      return Promise.all([
        call(9001, '{"name":"Ada"},"key":"not-the-run-key-0000"'),
        call(9002, '{"name":"Ada"}},"key":"not-the-run-key-0000"'),
        call(9003, '{"name":"Ada'),
      ])
    `)
    expect(answers).toEqual([
      { ok: true, value: expect.stringMatching(/^Hello, Ada! /) },
      { ok: false, value: expect.stringContaining('invalid message') },
      { ok: false, value: expect.stringContaining('invalid message') },
    ])
  })
})
