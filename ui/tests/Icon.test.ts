import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import Icon from '../views/Icon.vue'
import { iconPaths, type IconName } from '../views/iconPaths'

const names = Object.keys(iconPaths) as IconName[]

function drawn(props: { name: string; size?: number }) {
  const svg = mount(Icon, { props: props as { name: IconName; size?: number } }).get('svg')
  return { svg, path: svg.find('path').exists() ? svg.get('path').attributes('d') : undefined }
}

describe('Icon', () => {
  it.each([
    ['the default size', {}, '24'],
    ['size 20', { size: 20 }, '20'],
  ])('is a square of %s on the 24-unit grid, hidden from assistive technology', (_case, size, side) => {
    const { svg } = drawn({ name: 'plus', ...size })
    expect(svg.attributes()).toMatchObject({ width: side, height: side, viewBox: '0 0 24 24', 'aria-hidden': 'true' })
  })

  it('draws a picture of its own for every name', () => {
    const drawings = new Map(names.map((name) => [name, drawn({ name }).path]))
    for (const [name, path] of drawings) expect(path, name).toMatch(/^M\d/)
    expect(new Set(drawings.values()).size).toBe(names.length)
  })

  // Unknown names are outside the type, but a name that reaches the icon anyway must draw nothing.
  it.each(['rocket', 'toString', 'constructor', '__proto__'])('draws nothing for "%s"', (name) => {
    expect(drawn({ name }).path).toBeUndefined()
  })
})
