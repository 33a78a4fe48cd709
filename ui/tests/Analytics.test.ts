import { enableAutoUnmount, flushPromises } from '@vue/test-utils'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { HabitRecord } from '../core/habit'
import Analytics from '../views/Analytics.vue'
import { habitRecord, mountView } from './viewHarness'

function daysOf(year: number, month: number, count: number): string[] {
  const mm = String(month).padStart(2, '0')
  return Array.from({ length: count }, (_, index) => `${year}-${mm}-${String(index + 1).padStart(2, '0')}`)
}

function monthButton(label: 'Previous month' | 'Next month'): HTMLButtonElement | null {
  return document.querySelector(`button[aria-label="${label}"]`)
}

function table(): string[][] {
  return Array.from(document.querySelectorAll('tbody tr')).map((row) => [
    ...Array.from(row.querySelectorAll('td')).map((cell) => cell.textContent?.trim() ?? ''),
    row.querySelector<HTMLElement>('[aria-hidden="true"] > *')?.style.width ?? '',
  ])
}

async function step(label: 'Previous month' | 'Next month', times = 1): Promise<void> {
  for (let press = 0; press < times; press += 1) {
    monthButton(label)!.click()
    await flushPromises()
  }
}

function mountOn(today: Date, habits: HabitRecord[]) {
  vi.setSystemTime(today)
  return mountView(Analytics, { path: '/analytics', habits })
}

beforeEach(() => vi.useFakeTimers({ toFake: ['Date'] }))
enableAutoUnmount(afterEach)
afterEach(() => {
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('Analytics', () => {
  it('offers no month buttons while every log entry is of the current month', async () => {
    await mountOn(new Date(2025, 5, 10), [habitRecord({ name: 'Read', log: daysOf(2025, 6, 3) })])
    expect(monthButton('Previous month')).toBeNull()
    expect(monthButton('Next month')).toBeNull()
    expect(document.querySelector('h2')?.classList.contains('analytics__heading--centred')).toBe(false)
    expect(document.querySelector('h2')?.textContent).toBe(
      new Date(2025, 5, 1).toLocaleDateString(undefined, { month: 'long', year: 'numeric' }),
    )
    // The whole month counts, also while it is still running.
    expect(table()).toEqual([['Read', '3/30', '10%', '10%']])
  })

  it('browses back to the earliest month with data and no further, nor past the current month', async () => {
    await mountOn(new Date(2025, 5, 10), [
      habitRecord({ name: 'Run', log: ['2025-04-30', '2025-04-30'] }),
      habitRecord({ name: 'Read', log: daysOf(2025, 4, 30) }),
    ])
    expect(monthButton('Next month')!.disabled).toBe(true)
    expect(monthButton('Previous month')!.disabled).toBe(false)

    await step('Previous month', 2)
    expect(monthButton('Previous month')!.disabled).toBe(true)
    expect(monthButton('Next month')!.disabled).toBe(false)
    expect(table()).toEqual([
      ['Run', '1/30', '3%', '3%'],
      ['Read', '30/30', '100%', '100%'],
    ])

    await step('Next month')
    expect(table()).toEqual([
      ['Run', '0/31', '0%', '0%'],
      ['Read', '0/31', '0%', '0%'],
    ])
  })

  it.each([
    [2024, 29],
    [2025, 28],
  ])('February %i has %i days', async (year, days) => {
    await mountOn(new Date(year, 2, 15), [habitRecord({ name: 'Walk', log: daysOf(year, 2, days) })])
    await step('Previous month')
    expect(table()).toEqual([['Walk', `${days}/${days}`, '100%', '100%']])
  })

  it.each<[string, 'Previous month' | 'Next month', number, 'Previous month' | 'Next month']>([
    ['the earliest', 'Previous month', 0, 'Next month'],
    ['the current', 'Next month', 1, 'Previous month'],
  ])('hands the focus to the other button on reaching %s month', async (_case, pressed, back, twin) => {
    await mountOn(new Date(2025, 5, 10), [habitRecord({ log: ['2025-05-02'] })])
    await step('Previous month', back)
    monthButton(pressed)!.focus()
    await step(pressed)
    expect(monthButton(pressed)!.disabled).toBe(true)
    expect(document.activeElement).toBe(monthButton(twin))
  })

  it('ends the bar at its track for a hand-edited log counting more days than the month', async () => {
    const overfull = Array.from({ length: 3 }, () => daysOf(2025, 6, 30)).flat()
    await mountOn(new Date(2025, 5, 10), [habitRecord({ name: 'Odd', log: overfull })])
    expect(table()[0]!.at(-1)).toBe('100%')
  })

  it('goes back to the board', async () => {
    const { router } = await mountOn(new Date(2025, 5, 10), [habitRecord()])
    Array.from(document.querySelectorAll('button'))
      .find((button) => button.textContent?.includes('Back to Habit Board'))!
      .click()
    await vi.waitFor(() => expect(router.currentRoute.value.name).toBe('home'))
  })
})
