import { mount } from '@vue/test-utils'
import { describe, expect, it } from 'vitest'
import Icon from '../views/Icon.vue'
import type { IconName } from '../views/iconPaths'

describe('Icon', () => {
  it.each([
    ['a known name at the default size', { name: 'check' }, '24', 'M5 12.5l4.5 4.5L19 7.5'],
    ['a known name at size 20', { name: 'plus', size: 20 }, '20', 'M12 5v14M5 12h14'],
    ['an unknown name', { name: 'rocket', size: 32 }, '32', undefined],
    ['a name inherited by every object', { name: 'toString' }, '24', undefined],
    ['a name of the prototype', { name: 'constructor' }, '24', undefined],
  ])('draws %s', (_case, props, size, path) => {
    // Unknown names are outside the type, but a name that reaches the icon anyway must draw nothing.
    const svg = mount(Icon, { props: props as { name: IconName; size?: number } }).get('svg')
    expect(svg.attributes()).toMatchObject({ width: size, height: size, viewBox: '0 0 24 24', 'aria-hidden': 'true' })
    expect(svg.find('path').exists() ? svg.get('path').attributes('d') : undefined).toBe(path)
  })
})
