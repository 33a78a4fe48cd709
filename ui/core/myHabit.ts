import { defineStore } from 'pinia'
import { todayKey } from './dates'
import { habitLog, isDoneToday, isImportant, newHabitId, settledLog, type HabitDraft, type HabitRecord } from './habit'

// Ids are random and unchecked, so the first match is the one that counts.
function findHabit(habits: HabitRecord[], id: string): HabitRecord | undefined {
  return habits.find((habit) => habit.id === id)
}

export const useMyHabitStore = defineStore('myHabit', {
  state: () => ({
    habits: [] as HabitRecord[],
  }),

  getters: {
    habitCount: (state): number => state.habits.length,
    importantHabits: (state): HabitRecord[] => state.habits.filter(isImportant),
    unimportantHabits: (state): HabitRecord[] => state.habits.filter((habit) => !isImportant(habit)),
    habitById:
      (state) =>
      (id: string): HabitRecord | undefined =>
        findHabit(state.habits, id),
  },

  actions: {
    addHabit(draft: HabitDraft): void {
      this.habits.push({ ...draft, id: newHabitId(), log: settledLog([]) })
    },

    removeHabit(id: string): void {
      this.habits = this.habits.filter((habit) => habit.id !== id)
    },

    toggleDone(id: string): void {
      const habit = findHabit(this.habits, id)
      if (!habit) return
      if (isDoneToday(habit)) this.markHabitUndone(id)
      else this.markHabitDone(id)
    },

    markHabitDone(id: string): void {
      const habit = findHabit(this.habits, id)
      if (!habit) return
      habit.log = settledLog(habitLog(habit).concat(todayKey()))
    },

    markHabitUndone(id: string): void {
      const habit = findHabit(this.habits, id)
      if (!habit) return
      const today = todayKey()
      habit.log = settledLog(habitLog(habit).filter((entry) => entry !== today))
    },

    importHabits(drafts: readonly HabitDraft[]): void {
      for (const draft of drafts) {
        if (this.habits.some((habit) => habit.name === draft.name)) continue
        this.addHabit(draft)
      }
    },
  },
})
