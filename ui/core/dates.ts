/** A local calendar date written as YYYY-MM-DD. */
export type DateKey = string

export function twoDigits(value: number): string {
  return String(value).padStart(2, '0')
}

// The Date constructor reads years 0 to 99 as 1900 to 1999; setFullYear takes them as given,
// and carries an out-of-range month into the neighbouring years.
export function monthValue(year: number, monthIndex: number): Date {
  const month = new Date(2000, 0, 1)
  month.setFullYear(year, monthIndex, 1)
  month.setHours(0, 0, 0, 0)
  return month
}

export function formatDateKey(date: Date): DateKey {
  return `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`
}

export function todayKey(): DateKey {
  return formatDateKey(new Date())
}

export function monthStart(date: Date): Date {
  return monthValue(date.getFullYear(), date.getMonth())
}

export function addMonths(date: Date, months: number): Date {
  return monthValue(date.getFullYear(), date.getMonth() + months)
}

export function daysInMonth(year: number, monthIndex: number): number {
  // Day 0 of the next month is the last day of this one; UTC keeps time zones out of it.
  const lastDay = new Date(Date.UTC(2000, 0, 1))
  lastDay.setUTCFullYear(year, monthIndex + 1, 0)
  return lastDay.getUTCDate()
}

export function completionPercent(doneDays: number, monthDays: number): number {
  if (monthDays <= 0) return 0
  // Multiplying first keeps exact halves exact, so Math.round rounds them up.
  return Math.round((doneDays * 100) / monthDays)
}
