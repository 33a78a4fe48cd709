import { describe, expect, it } from 'vitest'
import { unpackLogs } from '../core/packedLogs'

// The codes are worked out apart.
describe('unpackLogs', () => {
  it.each([
    {
      case: 'days in their order, a repeat kept',
      log: '_LUy_AAA_LUy',
      days: ['2027-01-01', '1900-01-01', '2027-01-01'],
    },
    { case: 'leap days and the first of March', log: '_AA7_I7n_LEl', days: ['1900-03-01', '2000-02-29', '2024-02-29'] },
    { case: 'the last day in range', log: '____', days: ['2617-09-22'] },
    {
      case: 'steps of one to 63 days, and one of 64',
      log: '_LUyAB7A_LUy-_LWx',
      days: [
        '2027-01-01',
        '2027-01-02',
        '2027-01-04',
        '2027-03-05',
        '2027-03-06',
        '2027-01-01',
        '2027-03-05',
        '2027-05-08',
      ],
    },
    { case: 'an empty log', log: '', days: [] },
  ])('reads $case', ({ log, days }) => {
    expect(unpackLogs([{ id: 'a', log }])).toEqual([{ id: 'a', log: days }])
  })

  it('leaves logs that are lists, records without one, and other elements as they are', () => {
    const list = [{ log: ['2025-02-30'] }, { id: 'b' }, 1, null, ['LUy'], { log: '_LUy' }]
    expect(unpackLogs(list)).toEqual([{ log: ['2025-02-30'] }, { id: 'b' }, 1, null, ['LUy'], { log: ['2027-01-01'] }])
    expect(unpackLogs({ log: '_LUy' })).toEqual({ log: '_LUy' })
  })

  it.each(['_LU', '_LUy"', '_LU y', '_LUé', 'A', '____A'])(
    'refuses a packed log that holds anything but days: %j',
    (log) => {
      expect(() => unpackLogs([{ log }])).toThrow()
    },
  )
})
