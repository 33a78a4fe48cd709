import { defineStore } from 'pinia'
import type { HabitDraft } from './habit'
import coveyPhoto from '../assets/author-photo-1.webp'
import duhiggPhoto from '../assets/author-photo-2.webp'
import foggPhoto from '../assets/author-photo-3.webp'
// Inlined so the Import view carries them without extra requests.
import clearPhoto from '../assets/author-photo-4.webp?inline'
import dweckPhoto from '../assets/author-photo-5.webp?inline'

export interface PresetCollection {
  title: string
  author: string
  /** A square 160x160 photo; none shows the book icon instead. */
  avatar?: string
  url?: string
  description: string
  habits: HabitDraft[]
}

function bookSearch(terms: string): string {
  return `https://bookshop.org/search?keywords=${encodeURIComponent(terms).replace(/%20/g, '+')}`
}

const imports: PresetCollection[] = [
  {
    title: 'The 7 Habits of Highly Effective People',
    author: 'Stephen R. Covey',
    avatar: coveyPhoto,
    url: bookSearch('The 7 Habits of Highly Effective People Covey'),
    description:
      'A classic in personal development, this book outlines seven key habits that can lead to success in both personal and professional spheres.',
    habits: [
      {
        name: 'Be Proactive',
        isImportant: true,
        description:
          'Take responsibility for your choices and actions instead of blaming circumstances. Focus your energy on what you can control.',
      },
      {
        name: 'Begin with the End in Mind',
        isImportant: true,
        description:
          'Envision your desired outcomes and define clear goals before taking action. Start each day with purpose and direction.',
      },
      {
        name: 'Put First Things First',
        isImportant: true,
        description:
          'Prioritize important tasks over urgent but less meaningful activities. Organize your time around your core values and goals.',
      },
      {
        name: 'Think Win-Win',
        isImportant: true,
        description:
          'Seek mutually beneficial solutions in all interactions. Build relationships based on cooperation rather than competition.',
      },
      {
        name: 'Seek First to Understand, Then to Be Understood',
        isImportant: true,
        description:
          'Practice empathetic listening before sharing your perspective. Understanding others builds trust and opens dialogue.',
      },
      {
        name: 'Synergize',
        isImportant: true,
        description:
          'Collaborate with others to create solutions greater than individual efforts. Value differences and leverage collective strengths.',
      },
      {
        name: 'Sharpen the Saw',
        isImportant: true,
        description:
          'Continuously renew yourself physically, mentally, emotionally, and spiritually. Invest in self-care to maintain long-term effectiveness.',
      },
    ],
  },
  {
    title: 'Million Dollar Habits',
    author: 'Rachel Rodgers',
    url: bookSearch('We Should All Be Millionaires Rachel Rodgers'),
    description:
      'Rachel Rodgers sets out the daily habits worth adopting to generate wealth. Before any of them, she encourages you to raise your financial goals and expect more from your work.',
    habits: [
      {
        name: 'Move your body',
        isImportant: true,
        description:
          'Exercise for at least 10 minutes daily to boost your mood, energy, and overall health. Physical movement is essential for peak performance.',
      },
      {
        name: 'Delegate 1 item',
        isImportant: true,
        description:
          'Delegate one task each day to free up time for high-value activities. Focus your energy on work only you can do.',
      },
      {
        name: 'Check money account',
        isImportant: false,
        description:
          'Review your bank account daily to stay informed about your financial position. Regular monitoring helps you make better money decisions.',
      },
      {
        name: 'Money generating activity',
        isImportant: true,
        description:
          'Dedicate time each day to revenue-producing work that directly increases your income. Consistent effort builds financial momentum.',
      },
      {
        name: 'Think million dollar thoughts',
        isImportant: false,
        description:
          'Cultivate an abundance mindset by envisioning ambitious financial goals daily. Your thoughts shape your actions and outcomes.',
      },
      {
        name: 'Set or enforce boundary',
        isImportant: false,
        description:
          'Establish and maintain healthy boundaries to protect your time and energy. Clear boundaries strengthen your confidence and self-respect.',
      },
      {
        name: 'Connect with squad',
        isImportant: false,
        description:
          'Engage with supportive peers and mentors daily for motivation and fresh perspectives. Your network accelerates your growth.',
      },
    ],
  },
  {
    title: 'Atomic Habits',
    author: 'James Clear',
    avatar: clearPhoto,
    url: bookSearch('Atomic Habits James Clear'),
    description:
      'This book offers practical strategies to build good habits, break bad ones, and master the tiny behaviors that lead to remarkable results..',
    habits: [
      {
        name: 'Make it obvious',
        isImportant: true,
        description:
          'Design your environment to make good habits visible and unavoidable. Clear cues trigger consistent action.',
      },
      {
        name: 'Make it attractive',
        isImportant: true,
        description:
          'Bundle habits you need to do with activities you enjoy. Positive associations increase motivation and follow-through.',
      },
      {
        name: 'Make it easy',
        isImportant: true,
        description:
          'Reduce friction by simplifying the steps required to perform your habits. Small, effortless actions build lasting change.',
      },
      {
        name: 'Make it satisfying',
        isImportant: true,
        description:
          'Create immediate rewards after completing your habits to reinforce the behavior. Satisfaction drives repetition.',
      },
    ],
  },
  {
    title: 'The Power of Habit',
    author: 'Charles Duhigg',
    avatar: duhiggPhoto,
    url: bookSearch('The Power of Habit Charles Duhigg'),
    description:
      'Charles Duhigg explores the science of why habits exist and how they can be changed, offering insights and tools to transform your personal and professional life.',
    habits: [
      {
        name: 'Identify the Cue',
        isImportant: true,
        description:
          'Recognize the trigger that prompts your habit loop to begin. Understanding your cues gives you control over your behaviors.',
      },
      {
        name: 'Follow the Routine',
        isImportant: true,
        description:
          'Execute the habitual behavior triggered by the cue. The routine is the action you want to change or reinforce.',
      },
      {
        name: 'Enjoy the Reward',
        isImportant: true,
        description:
          'Experience the benefit that reinforces the habit loop. Rewards teach your brain which behaviors are worth repeating.',
      },
      {
        name: 'Exercise Regularly',
        isImportant: false,
        description:
          'Engage in physical activity to maintain health, energy, and mental clarity. Consistent movement strengthens both body and mind.',
      },
      {
        name: 'Track What You Eat',
        isImportant: false,
        description:
          'Monitor your food intake to make healthier choices and maintain awareness. Tracking reveals patterns and supports better nutrition.',
      },
      {
        name: 'Build Daily Routines',
        isImportant: false,
        description:
          'Establish consistent schedules to reduce decision fatigue and increase productivity. Routines create stability and focus.',
      },
    ],
  },
  {
    title: 'Tiny Habits',
    author: 'BJ Fogg',
    avatar: foggPhoto,
    url: bookSearch('Tiny Habits BJ Fogg'),
    description:
      'BJ Fogg builds his approach on small changes that are easy to achieve and easy to build upon, so that they add up to lasting behavior change.',
    habits: [
      {
        name: 'Start Small',
        isImportant: true,
        description:
          'Begin with a tiny, achievable habit that requires minimal effort. Small wins create momentum and confidence for bigger changes.',
      },
      {
        name: 'Find a Trigger',
        isImportant: true,
        description:
          'Anchor your new habit to an existing routine or event. Clear triggers ensure your habits happen automatically.',
      },
      {
        name: 'Celebrate Immediately',
        isImportant: true,
        description:
          'Acknowledge each completion with a positive emotion or gesture. Instant celebration wires the habit into your brain.',
      },
      {
        name: 'Practice Gratitude',
        isImportant: false,
        description:
          'Reflect daily on what you appreciate to cultivate positivity and perspective. Gratitude shifts your focus to abundance.',
      },
      {
        name: 'Mindfulness Meditation',
        isImportant: false,
        description:
          'Spend time in quiet awareness to reduce stress and sharpen mental clarity. Mindfulness strengthens your attention and emotional balance.',
      },
      {
        name: 'Reading Daily',
        isImportant: false,
        description:
          'Read books or articles each day to expand knowledge and stimulate thinking. Regular reading builds wisdom over time.',
      },
    ],
  },
  {
    title: 'Mindset: The New Psychology of Success',
    author: 'Carol S. Dweck',
    avatar: dweckPhoto,
    url: bookSearch('Mindset The New Psychology of Success Carol Dweck'),
    description:
      "Carol S. Dweck's book is not only about habits, yet its call for a growth mindset lays the groundwork on which successful habits are built.",
    habits: [
      {
        name: 'Embrace Challenges',
        isImportant: true,
        description:
          'Welcome difficult tasks as opportunities to develop new skills and capabilities. Challenges are where growth happens.',
      },
      {
        name: 'Persist Through Setbacks',
        isImportant: true,
        description:
          'Maintain effort and commitment when facing obstacles or failures. Persistence builds resilience and leads to eventual success.',
      },
      {
        name: 'See Effort as Growth',
        isImportant: true,
        description:
          'Recognize that hard work and practice are the path to mastery. Your effort directly determines your improvement.',
      },
      {
        name: 'Learn from Criticism',
        isImportant: true,
        description:
          'View feedback as valuable information for improvement rather than personal attack. Constructive criticism accelerates your development.',
      },
      {
        name: 'Find Inspiration in Others',
        isImportant: true,
        description:
          "Study the success of others to discover strategies and possibilities for your own journey. Their achievements prove what's possible.",
      },
    ],
  },
]

// Built-in and never changed; importing copies the drafts into the user's collection.
export const usePresetHabitStore = defineStore('presetHabit', {
  state: () => ({ imports: structuredClone(imports) }),
})
