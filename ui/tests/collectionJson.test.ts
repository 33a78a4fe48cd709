import { describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import { createCollectionJson } from '../core/collectionJson'
import { settledLog } from '../core/habit'

type Entry = Record<string, unknown>

function read(log: string[] = ['2025-03-01']): Entry {
  return { description: 'Ten pages', id: 'id-read', isImportant: true, log: settledLog(log), name: 'Read' }
}

describe('createCollectionJson', () => {
  it.each<[string, () => unknown[]]>([
    ['an empty list', () => []],
    ['records in the stored member order', () => [read(), { ...read(), id: 'id-2', name: 'Walk' }]],
    ['a record as addHabit builds it', () => [{ name: 'Run', description: '', isImportant: false, id: 'x', log: [] }]],
    ['a record with members of its own', () => [{ ...read(), colour: 'red', since: 3, note: null }]],
    ['a member holding an object', () => [{ ...read(), extra: { a: [1, 2] } }]],
    ['text that needs escaping', () => [{ ...read(), name: 'say "hi"\\\t\n\u0001 é 😀 \ud800' }]],
    ['undefined and function members', () => [{ ...read(), gone: undefined, call: () => 1 }]],
    ['entries that are no records', () => [null, 3, 'text', undefined, [1], true]],
    ['a hole', () => [read(), , read()]], // eslint-disable-line no-sparse-arrays
    ['a record with toJSON', () => [{ ...read(), toJSON: () => 'replaced' }]],
    ['a date', () => [new Date(Date.UTC(2025, 2, 9))]],
    ['a record without a prototype', () => [Object.assign(Object.create(null) as Entry, read())]],
    ['reactive records', () => reactive([read(), read(['2025-03-02'])]) as unknown[]],
  ])('writes %s as JSON.stringify does', (_case, list) => {
    const records = list()
    expect(createCollectionJson().pieces(records).join('')).toBe(JSON.stringify(records))
  })

  // Each change follows a first write of the same list, so a stale text would show.
  it.each<[string, (records: Entry[]) => void]>([
    ['a log replaced by a tick', (records) => (records[0]!.log = settledLog(['2025-03-01', '2025-03-09']))],
    ['a name edited in place', (records) => (records[1]!.name = 'Walk far')],
    ['a flag flipped', (records) => (records[0]!.isImportant = false)],
    ['a member added', (records) => (records[1]!.colour = 'blue')],
    ['a member removed', (records) => delete records[1]!.description],
    [
      'members reordered',
      (records) => {
        const { description } = records[0]!
        delete records[0]!.description
        records[0]!.description = description
      },
    ],
    ['a record replaced', (records) => (records[0] = { ...records[0]!, name: 'Other' })],
    ['a record removed', (records) => records.splice(0, 1)],
    ['a record added', (records) => records.push(read(['2025-01-01']))],
    ['an object member changed inside', (records) => ((records[2]!.extra as Entry).a = 2)],
    ['a log that is not settled changed inside', (records) => (records[3]!.log as string[]).push('2025-03-09')],
  ])('writes the list anew after %s', (_case, change) => {
    const records: Entry[] = [
      read(),
      { ...read(), name: 'Walk' },
      { ...read(), extra: { a: 1 } },
      { ...read(), log: ['2025-02-01'] },
    ]
    const collectionJson = createCollectionJson()
    expect(collectionJson.pieces(records).join('')).toBe(JSON.stringify(records))
    change(records)
    expect(collectionJson.pieces(records).join('')).toBe(JSON.stringify(records))
  })

  it('serialises again only the records that changed', () => {
    const records = [read(), { ...read(), id: 'id-2' }, { ...read(), id: 'id-3' }]
    const collectionJson = createCollectionJson()
    collectionJson.pieces(records).join('')
    const stringify = vi.spyOn(JSON, 'stringify')
    records[1]!.log = settledLog(['2025-03-09'])
    collectionJson.pieces(records).join('')
    expect(stringify.mock.calls.map(([value]) => value)).toEqual([records[1]])
    stringify.mockRestore()
  })

  it('keeps texts ahead in slices, and a write after them serialises nothing', () => {
    const records = [read(), { ...read(), id: 'id-2' }, { ...read(), id: 'id-3' }]
    const expected = JSON.stringify(records)
    const collectionJson = createCollectionJson()
    const stringify = vi.spyOn(JSON, 'stringify')
    let left = 2
    expect(collectionJson.keepAhead(records, () => left-- === 0)).toBe(false)
    expect(stringify.mock.calls.map(([value]) => value)).toEqual(records.slice(0, 2))
    expect(collectionJson.keepAhead(records, () => false)).toBe(true)
    expect(stringify.mock.calls.map(([value]) => value)).toEqual(records)
    stringify.mockClear()
    expect(collectionJson.pieces(records).join('')).toBe(expected)
    expect(stringify).not.toHaveBeenCalled()
    stringify.mockRestore()
  })
})
