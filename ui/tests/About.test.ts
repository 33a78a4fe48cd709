import { enableAutoUnmount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import About from '../views/About.vue'
import { mountView } from './viewHarness'

enableAutoUnmount(afterEach)

describe('About', () => {
  it('shows the quoted lead, feature list and closing line', async () => {
    const { wrapper } = await mountView(About, { path: '/about' })
    expect(wrapper.find('.about__lead').text()).toBe(
      'Small actions repeated daily create lasting change. Build better habits, track your progress, and transform your life one day at a time.',
    )
    expect(
      wrapper
        .findAll('h2')
        .map((heading) => heading.text())
        .slice(1),
    ).toEqual(['Build Your Ideal Routine', 'Science-Backed Approach', 'Start Today'])
    expect(wrapper.findAll('.about__feature').map((item) => [item.find('strong').text(), item.text()])).toEqual([
      ['Visual Progress Tracking', 'Visual Progress Tracking — See your monthly completion at a glance'],
      ['Analytics & Insights', 'Analytics & Insights — Understand your patterns and identify areas to improve'],
      ['Curated Collections', 'Curated Collections — Import proven routines from bestselling books'],
      ['No Account Needed', 'No Account Needed — Open the app and start in seconds'],
    ])
    expect(wrapper.findAll('em').map((title) => title.text())).toEqual([
      'Atomic Habits',
      'The 7 Habits of Highly Effective People',
    ])
    expect(wrapper.find('.about__closing').text()).toBe(
      'Your future self will thank you for the habits you start today.',
    )
  })
})
