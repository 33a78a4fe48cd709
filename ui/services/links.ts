import { invoke } from './host'

export async function openExternal(url: string, program?: string): Promise<void> {
  const args: Record<string, unknown> = { url }
  if (program !== undefined) args.program = program
  await invoke<null>('linkOpen', args)
}

// For links the user follows from a view: a refusal leaves nothing for them to act on, so it is only logged.
export async function openLink(url: string): Promise<void> {
  try {
    await openExternal(url)
  } catch (error) {
    console.debug('Failed to open URL:', error)
  }
}
