import { toRaw } from 'vue'
import { isSettledLog } from './habit'

interface RecordText {
  keys: string[]
  values: unknown[]
  text: string
}

// A value this cache may compare by identity: a primitive, or a settled log, which is only ever
// replaced whole. Any other object could change inside without the record noticing.
function comparable(key: string, value: unknown): boolean {
  if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return true
  return key === 'log' && isSettledLog(value)
}

function isPlainRecord(value: unknown): value is Record<string, unknown> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return false
  const prototype = Object.getPrototypeOf(value) as unknown
  return (prototype === Object.prototype || prototype === null) && !('toJSON' in value)
}

function sameFields(cached: RecordText, keys: string[], values: unknown[]): boolean {
  return (
    keys.length === cached.keys.length &&
    keys.every((key, i) => key === cached.keys[i] && values[i] === cached.values[i])
  )
}

export interface CollectionJson {
  /**
   * The list's text, exactly as `JSON.stringify` gives it, as pieces to be joined, which hold
   * the kept record texts as they are.
   */
  pieces(records: readonly unknown[]): string[]
  /**
   * Serialises the records whose text is not kept yet, one by one until `enough` answers true;
   * true once every record's text is kept.
   */
  keepAhead(records: readonly unknown[], enough: () => boolean): boolean
}

/**
 * Serialises a list of records, keeping each record's text while its fields hold the same
 * values: writing the collection after a tick then costs one record's history, not every
 * record's.
 */
export function createCollectionJson(): CollectionJson {
  const texts = new WeakMap<object, RecordText>()

  function recordText(proxied: unknown): string {
    const record = toRaw(proxied)
    if (!isPlainRecord(record)) return JSON.stringify(record) ?? 'null'
    const keys = Object.keys(record)
    const values = keys.map((key) => record[key])
    const cached = texts.get(record)
    if (cached && sameFields(cached, keys, values)) return cached.text
    const text = JSON.stringify(record)
    if (keys.every((key, i) => comparable(key, values[i]))) texts.set(record, { keys, values, text })
    else texts.delete(record)
    return text
  }

  function pieces(records: readonly unknown[]): string[] {
    const list = toRaw(records)
    const parts = ['[']
    // A hole in the list is written as null, as JSON.stringify does.
    for (let i = 0; i < list.length; i++) {
      if (i > 0) parts.push(',')
      parts.push(recordText(list[i]))
    }
    parts.push(']')
    return parts
  }

  return {
    pieces,
    keepAhead(records, enough) {
      const list = toRaw(records)
      for (let i = 0; i < list.length; i++) {
        if (enough()) return false
        recordText(list[i])
      }
      return true
    },
  }
}
