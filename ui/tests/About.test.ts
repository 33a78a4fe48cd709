import { enableAutoUnmount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import About from '../views/About.vue'
import { mountView } from './viewHarness'

enableAutoUnmount(afterEach)

describe('About', () => {
  it('opens every section with a heading and text, and names each feature in bold before its description', async () => {
    const { wrapper } = await mountView(About, { path: '/about' })
    const headings = wrapper.findAll('h2')
    expect(headings.length).toBeGreaterThan(1)
    for (const heading of headings) {
      expect(heading.text()).not.toBe('')
      expect(heading.element.nextElementSibling?.tagName).toBe('P')
    }

    // Each item its own term and description: a wrong binding repeats one or drops the other.
    const features = wrapper.findAll('li').map((item) => {
      const term = item.get('strong').text()
      const [before, description] = item.text().split(' — ')
      return { term, before, description }
    })
    expect(features.length).toBeGreaterThan(1)
    for (const { term, before, description } of features) {
      expect(before).toBe(term)
      expect(description).toMatch(/\w/)
      expect(description).not.toBe(term)
    }
    expect(new Set(features.map(({ term }) => term)).size).toBe(features.length)
    expect(new Set(features.map(({ description }) => description)).size).toBe(features.length)
  })
})
