import { mount } from '@vue/test-utils'
import { describe, expect, it, vi } from 'vitest'
import { h } from 'vue'
import Button from '../views/Button.vue'

// Inside a form, as on the Add and Edit views, where a stray submit would save the habit.
function mountInForm(props: Record<string, unknown>) {
  const submitted = vi.fn((event: Event) => event.preventDefault())
  const wrapper = mount(
    { render: () => h('form', { onSubmit: submitted }, [h(Button, props, () => 'Save')]) },
    { attachTo: document.body },
  )
  return { wrapper, button: wrapper.get('button'), submitted }
}

describe('Button', () => {
  it.each([
    ['no properties', {}, 'button', false],
    ['type submit', { type: 'submit' }, 'submit', true],
  ])('with %s is a native button of that type', async (_case, props, type, submits) => {
    const { wrapper, button, submitted } = mountInForm(props)
    expect(button.attributes('type')).toBe(type)
    await button.trigger('click')
    expect(submitted.mock.calls.length > 0).toBe(submits)
    wrapper.unmount()
  })

  it.each([
    ['no properties', {}, ['button', 'button--primary', 'button--md']],
    [
      'every property',
      { variant: 'danger', size: 'lg', fullWidth: true },
      ['button', 'button--danger', 'button--lg', 'button--full-width'],
    ],
  ] as const)('with %s takes the matching look', (_case, props, classes) => {
    expect(mount(Button, { props }).get('button').classes()).toEqual(classes)
  })

  it('passes listeners and the disabled state through to the native button', async () => {
    const clicked = vi.fn()
    const wrapper = mount(Button, { attrs: { onClick: clicked } })
    await wrapper.get('button').trigger('click')
    expect(clicked).toHaveBeenCalledOnce()

    const disabled = mount(Button, { attrs: { disabled: true } })
    expect(disabled.get('button').element.disabled).toBe(true)
  })
})
