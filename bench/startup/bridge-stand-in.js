// The least a page needs in place of Ritmora's host to show the board: the store calls the UI
// makes at start-up and after a change, answered from store.bin beside the page (the habit list
// from habits.bin, packed as the host packs it), and a notice interface that is never allowed.
// Loaded as a classic script before the UI's module.
;(() => {
  const file = fetch('store.bin').then((response) => (response.ok ? response.json() : {}))
  const entries = new Map()
  const loaded = file.then((stored) => Object.entries(stored).forEach(([key, value]) => entries.set(key, value)))

  // Fetched when asked for, as the host's held answer is.
  const packedHabits = () =>
    fetch('habits.bin').then((response) => (response.ok ? response.json() : [null, false, false]))

  const calls = {
    storeOpen: async () => 1,
    storeGet: async ({ key, packLogs }) => {
      await loaded
      if (key === 'habits' && packLogs === true && !entries.has(key)) return packedHabits()
      return entries.has(key) ? [entries.get(key), true] : [null, false]
    },
    storeSet: async ({ key, value }) => {
      await loaded
      // The host keeps a copy of what it was sent, not the page's object.
      entries.set(key, JSON.parse(JSON.stringify(value)))
      return null
    },
    notificationPermissionQuery: async () => false,
    notificationPermissionRequest: async () => 'denied',
  }

  const invoke = (cmd, args = {}) =>
    cmd in calls ? calls[cmd](args) : Promise.reject(new Error(`Command ${cmd} not allowed by ACL`))
  // Long arguments may come as pieces of their text.
  const invokeJson = async (cmd, argsJson) =>
    invoke(cmd, JSON.parse(typeof argsJson === 'string' ? argsJson : argsJson.join('')))
  Object.defineProperty(window, '__RITMORA__', { value: Object.freeze({ invoke, invokeJson }) })

  window.Notification = class Notification {
    static get permission() {
      return 'denied'
    }
    static async requestPermission() {
      return 'denied'
    }
  }
})()
