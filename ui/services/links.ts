import { invoke } from './host'

export async function openExternal(url: string, program?: string): Promise<void> {
  const args: Record<string, unknown> = { url }
  if (program !== undefined) args.program = program
  await invoke<null>('linkOpen', args)
}
