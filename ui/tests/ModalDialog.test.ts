import { enableAutoUnmount, mount } from '@vue/test-utils'
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import ModalDialog from '../views/ModalDialog.vue'

// A page with a button that opens a dialog holding a button, a field and a button.
const Page = defineComponent({
  setup() {
    const open = ref(false)
    const cancels = ref(0)
    return { open, cancels }
  },
  render() {
    return h('div', [
      h('button', { id: 'opener', onClick: () => (this.open = true) }, 'Open'),
      this.open
        ? h(
            ModalDialog,
            { tone: 'ink', role: 'dialog', onCancel: () => ((this.cancels += 1), (this.open = false)) },
            {
              heading: () => 'Title',
              default: () => [
                h('button', { id: 'first' }, 'First'),
                h('input', { id: 'middle' }),
                h('button', { id: 'last' }, 'Last'),
              ],
            },
          )
        : null,
    ])
  },
})

function press(key: string, shiftKey = false): KeyboardEvent {
  const event = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true })
  ;(document.activeElement ?? document).dispatchEvent(event)
  return event
}

async function openDialog() {
  const wrapper = mount(Page, { attachTo: document.body })
  const opener = document.getElementById('opener')!
  opener.focus()
  await wrapper.find('#opener').trigger('click')
  return { wrapper, opener }
}

enableAutoUnmount(afterEach)

afterEach(() => {
  document.body.innerHTML = ''
})

describe('ModalDialog', () => {
  it('is a labelled modal of the given role and tone', async () => {
    await openDialog()
    const box = document.querySelector('[role="dialog"]')!
    expect(box.getAttribute('aria-modal')).toBe('true')
    const heading = document.getElementById(box.getAttribute('aria-labelledby')!)!
    expect(heading.tagName).toBe('H2')
    expect(heading.textContent).toBe('Title')
    expect(box.classList.contains('dialog--alert')).toBe(false)
  })

  it('moves focus in on open, keeps Tab inside both ways, and gives it back on close', async () => {
    const { wrapper, opener } = await openDialog()
    expect(document.activeElement?.id).toBe('first')

    document.getElementById('last')!.focus()
    expect(press('Tab').defaultPrevented).toBe(true)
    expect(document.activeElement?.id).toBe('first')

    expect(press('Tab', true).defaultPrevented).toBe(true)
    expect(document.activeElement?.id).toBe('last')

    document.getElementById('middle')!.focus()
    expect(press('Tab').defaultPrevented).toBe(false)

    // Focused by a click on its text, the box itself must not let Shift+Tab out.
    document.querySelector<HTMLElement>('[role="dialog"]')!.focus()
    expect(press('Tab', true).defaultPrevented).toBe(true)
    expect(document.activeElement?.id).toBe('last')

    press('Escape')
    await wrapper.vm.$nextTick()
    expect(document.querySelector('[role="dialog"]')).toBeNull()
    expect(document.activeElement).toBe(opener)
  })

  it.each([
    ['the backdrop', '.dialog-backdrop', 1],
    ['the box', '[role="dialog"]', 0],
    ['a button inside', '#last', 0],
  ])('a click on %s', async (_case, selector, cancels) => {
    const { wrapper } = await openDialog()
    document.querySelector<HTMLElement>(selector)!.click()
    await wrapper.vm.$nextTick()
    expect(wrapper.vm.cancels).toBe(cancels)
  })
})
