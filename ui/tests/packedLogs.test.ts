import { describe, expect, it } from 'vitest'
import { unpackLogs } from '../core/packedLogs'

// The codes are the day's number from 1900-01-01 in three base64url digits, worked out apart.
describe('unpackLogs', () => {
  it.each([
    { case: 'days in their order, a repeat kept', log: 'LUyAAALUy', days: ['2027-01-01', '1900-01-01', '2027-01-01'] },
    { case: 'leap days and the first of March', log: 'AA7I7nLEl', days: ['1900-03-01', '2000-02-29', '2024-02-29'] },
    { case: 'the last day in range', log: '___', days: ['2617-09-22'] },
    { case: 'an empty log', log: '', days: [] },
  ])('reads $case', ({ log, days }) => {
    expect(unpackLogs([{ id: 'a', log }])).toEqual([{ id: 'a', log: days }])
  })

  it('leaves logs that are lists, records without one, and other elements as they are', () => {
    const list = [{ log: ['2025-02-30'] }, { id: 'b' }, 1, null, ['LUy'], { log: 'LUy' }]
    expect(unpackLogs(list)).toEqual([{ log: ['2025-02-30'] }, { id: 'b' }, 1, null, ['LUy'], { log: ['2027-01-01'] }])
    expect(unpackLogs({ log: 'LUy' })).toEqual({ log: 'LUy' })
  })

  it.each(['LU', 'LUy"', 'LU y', 'LUé'])('refuses a packed log that holds anything but days: %j', (log) => {
    expect(() => unpackLogs([{ log }])).toThrow()
  })
})
