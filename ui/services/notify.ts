import { invoke } from './host'

const APP_TITLE = 'Ritmora'

// Never rejects: a notice that cannot be shown must not disturb its caller.
export async function notifyUser(body: string): Promise<void> {
  try {
    let allowed =
      Notification.permission === 'default'
        ? (await invoke<boolean | null>('notificationPermissionQuery')) === true
        : Notification.permission === 'granted'
    if (!allowed) {
      allowed = (await Notification.requestPermission()) === 'granted'
    }
    if (!allowed) return
    // The host's notice interface reads the title from the options too.
    const options = { title: APP_TITLE, body }
    new Notification(APP_TITLE, options)
  } catch {
    // Nothing to tell the user: the notice itself was the message.
  }
}
