import { mkdir, readdir, readFile, rename, writeFile } from 'node:fs/promises'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import type { AppSession } from './harness/app'
import { sleep, waitFor } from './harness/processes'
import { appPerTest } from './harness/suite'
import {
  boardSections,
  goTo,
  habit,
  SAVE_SETTLE_MS,
  storeWith,
  todayKey,
  waitForBoardRows,
  waitForRoute,
  type StoredHabit,
} from './support/ui'

const { launch } = appPerTest()

// As a sync engine puts a file in place: written beside it, then renamed over it.
async function replaceFromOutside(app: AppSession, content: unknown, name = 'store.bin'): Promise<void> {
  const temporary = join(app.dataDir, `.syncing-${name}.tmp`)
  await writeFile(temporary, typeof content === 'string' ? content : JSON.stringify(content, null, 2))
  await rename(temporary, join(app.dataDir, name))
}

const boardTitles = async (app: AppSession) =>
  (await boardSections(app)).flatMap((section) => section.rows.map((row) => `${section.heading}: ${row.title}`))

const waitForBoard = (app: AppSession, expected: string[]) =>
  waitFor(`the board to show ${expected.join(', ')}`, 5000, async () => {
    const shown = await boardTitles(app)
    return JSON.stringify(shown) === JSON.stringify(expected) ? shown : undefined
  })

const storedHabits = async (app: AppSession) => ((await app.readStore()) as { habits: StoredHabit[] }).habits

const waitForStored = (app: AppSession, what: string, test: (habits: StoredHabit[]) => boolean) =>
  waitFor(what, 5000, async () => {
    const habits = await storedHabits(app).catch(() => undefined)
    return habits && test(habits) ? habits : undefined
  })

// Marks the document, so a reload would show as a missing mark.
const markDocument = (app: AppSession) => app.execute('window.__sameDocument = true')
const sameDocument = (app: AppSession) => app.execute<boolean>('return window.__sameDocument === true')

describe('the store file replaced from outside while Ritmora runs', () => {
  it('shows a habit added on the other computer, keeping a half-typed form and the document', async () => {
    const read = habit('Read')
    const app = await launch({ store: storeWith([read]) })
    await waitForBoardRows(app)
    await markDocument(app)
    await goTo(app, '/add')
    await (await app.browser.$('input[type="text"]')).setValue('Half typ')

    const walk = habit('Walk')
    await replaceFromOutside(app, storeWith([read, walk]))
    await waitFor('the merge', 5000, async () => ((await storedHabits(app)).length === 2 ? true : undefined))
    expect(await app.execute<string>('return document.querySelector("input[type=text]").value')).toBe('Half typ')
    await goTo(app, '/')
    await waitForBoard(app, ['Less important: Read', 'Less important: Walk'])
    expect(await sameDocument(app)).toBe(true)
    expect((await app.notices()).map((notice) => notice.body)).toEqual(['Welcome back to Ritmora!'])
  })

  it('lets an open Edit form go on editing a habit the merge changed', async () => {
    const read = habit('Read')
    const app = await launch({ store: storeWith([read]) })
    await waitForBoardRows(app)
    await goTo(app, `/edit/${read.id}`)
    const name = await app.browser.$('input[type="text"]')
    await name.addValue(' more')
    await replaceFromOutside(app, storeWith([{ ...read, log: [todayKey()] }]))
    await waitForStored(app, 'the merged tick', (habits) => habits[0]?.log.length === 1)
    await name.addValue(' pages')
    const saved = await waitForStored(app, 'the name typed on', (habits) => habits[0]?.name === 'Read more pages')
    expect(saved[0]?.log).toEqual([todayKey()])
  })

  it('keeps the ticks of both computers', async () => {
    const read = habit('Read')
    const walk = habit('Walk')
    const app = await launch({ store: storeWith([read, walk]) })
    await waitForBoardRows(app)
    await (await app.browser.$('//label[contains(., "Read")]')).click()
    await waitForStored(app, 'the tick here', (habits) => habits[0]?.log.length === 1)
    // The other computer had not seen this tick when it ticked its own.
    await replaceFromOutside(app, storeWith([read, { ...walk, log: [todayKey()] }]))
    const merged = await waitForStored(app, 'both ticks', (habits) => habits.every((h) => h.log.length === 1))
    expect(merged.map((h) => [h.name, h.log])).toEqual([
      ['Read', [todayKey()]],
      ['Walk', [todayKey()]],
    ])
    await waitForBoard(app, ['Done today: Read', 'Done today: Walk'])
  })

  it('takes a deletion made on the other computer, and leaves its open Edit view', async () => {
    const read = habit('Read')
    const walk = habit('Walk')
    const app = await launch({ store: storeWith([read, walk]) })
    await waitForBoardRows(app)
    await goTo(app, `/edit/${walk.id}`)
    await replaceFromOutside(app, { ...storeWith([read]), sync: { deleted: { [walk.id]: Date.now() } } })
    await waitForRoute(app, '/list')
    await waitForStored(app, 'the deletion', (habits) => habits.length === 1)
    await goTo(app, '/')
    await waitForBoard(app, ['Less important: Read'])
  })

  it('removes nothing when an empty store from a new computer arrives', async () => {
    const read = habit('Read', { log: [todayKey()] })
    const app = await launch({ store: storeWith([read]) })
    await waitForBoardRows(app)
    await replaceFromOutside(app, { habits: [], init: todayKey() })
    await waitForStored(app, 'the merge written back', (habits) => habits.length === 1)
    await sleep(SAVE_SETTLE_MS)
    expect((await storedHabits(app)).map((h) => [h.name, h.log])).toEqual([['Read', [todayKey()]]])
    await waitForBoard(app, ['Done today: Read'])
  })

  it('sets a truncated file aside, says so once, and writes its own habits back', async () => {
    const read = habit('Read')
    const app = await launch({ store: storeWith([read]) })
    await waitForBoardRows(app)
    const whole = JSON.stringify(storeWith([read, habit('Walk')]), null, 2)
    await replaceFromOutside(app, whole.slice(0, whole.length / 2))
    const notice = await waitFor('the notice', 5000, async () =>
      (await app.notices()).find((shown) => shown.body.startsWith('Ritmora could not read')),
    )
    const keptAs = /kept as (\S+)$/.exec(notice.body)?.[1] ?? ''
    expect(await readFile(join(app.dataDir, keptAs), 'utf8')).toBe(whole.slice(0, whole.length / 2))
    await waitForStored(app, 'its habits written back', (habits) => habits.length === 1)
    await waitForBoard(app, ['Less important: Read'])
    await sleep(SAVE_SETTLE_MS)
    expect((await app.notices()).filter((shown) => shown.body.startsWith('Ritmora could not read'))).toHaveLength(1)
  })
})

describe('a conflict copy beside the store file', () => {
  it('is merged while Ritmora runs and moved into the folder of merged copies', async () => {
    const read = habit('Read')
    const app = await launch({ store: storeWith([read]) })
    await waitForBoardRows(app)
    const copy = 'store.sync-conflict-20270101-093000-ABCDEF1.bin'
    await replaceFromOutside(app, storeWith([{ ...read, log: [todayKey()] }, habit('Walk')]), copy)
    await waitForBoard(app, ['Less important: Walk', 'Done today: Read'])
    await waitFor('the copy moved aside', 5000, async () =>
      (await readdir(app.dataDir)).includes(copy) ? undefined : true,
    )
    expect(await readdir(join(app.dataDir, 'merged'))).toEqual([`${todayKey()} ${copy}`])
    await sleep(SAVE_SETTLE_MS)
    expect((await storedHabits(app)).map((h) => [h.name, h.log])).toEqual([
      ['Read', [todayKey()]],
      ['Walk', []],
    ])
  })

  it('left while Ritmora was closed is merged at the start', async () => {
    const read = habit('Read')
    const walk = habit('Walk')
    const copy = 'store (conflicted copy 2027-01-01 093000).bin'
    const app = await launch({
      store: storeWith([read]),
      prepare: async (dataDir) => {
        await mkdir(dataDir, { recursive: true })
        await writeFile(join(dataDir, copy), JSON.stringify(storeWith([read, walk])))
      },
    })
    await waitForBoard(app, ['Less important: Read', 'Less important: Walk'])
    await waitForStored(app, 'the merge saved', (habits) => habits.length === 2)
  })
})
