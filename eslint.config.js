// Lints the UI, its tests, the end-to-end tests and the page scripts. Formatting is
// Prettier's job, so its conflicting rules are turned off last.
import js from '@eslint/js'
import { defineConfig } from 'eslint/config'
import prettier from 'eslint-config-prettier'
import vue from 'eslint-plugin-vue'
import globals from 'globals'
import tseslint from 'typescript-eslint'

export default defineConfig(
  { ignores: ['ui/dist/', 'build/', 'node_modules/', 'bench/results/', 'docs/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  ...vue.configs['flat/recommended'],
  {
    files: ['**/*.vue'],
    languageOptions: { parserOptions: { parser: tseslint.parser } },
  },
  {
    files: ['ui/**/*.{ts,vue}'],
    languageOptions: { globals: globals.browser },
  },
  {
    files: ['tests/**/*.ts', 'ui/vite.config.ts', 'ui/vitest.config.ts', 'eslint.config.js'],
    languageOptions: { globals: globals.node },
  },
  {
    // Plain scripts injected into every page before any module runs.
    files: ['host/page/**/*.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser },
  },
  {
    rules: {
      // The component names are the system's own (App, Home, Button, ...).
      'vue/multi-word-component-names': 'off',
      // A leading underscore marks a binding kept only to leave it out of a rest pattern.
      '@typescript-eslint/no-unused-vars': ['error', { varsIgnorePattern: '^_' }],
    },
  },
  {
    // The form edits the draft it is given: Add passes a private blank, Edit the stored record.
    files: ['ui/views/HabitForm.vue'],
    rules: { 'vue/no-mutating-props': 'off' },
  },
  prettier,
)
