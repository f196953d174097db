import QtQuick
import QtTest
import Quenna
import QuennaTest

// The controls overlay without an engine: what it offers to a screen reader and how it narrows.
Item {
    id: root
    width: 1000
    height: 600

    Component {
        id: controlsComponent
        OrvaneLitePlayerControls {
            services: TestSupport.services
        }
    }

    TestCase {
        name: "PlayerControls"
        when: windowShown

        function findByName(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findByName(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_accessibleNamesAndCompactForm() {
            const overlay = createTemporaryObject(controlsComponent, root, { width: 800, height: 450 })
            verify(overlay)
            const play = findByName(overlay, "playPauseButton")
            compare(play.Accessible.name, "播放")
            compare(findByName(overlay, "fullscreenButton").Accessible.name, "全屏")
            compare(findByName(overlay, "muteButton").Accessible.name, "静音")
            compare(findByName(overlay, "rateButton").text, "1.0x")
            compare(findByName(overlay, "timeText").text, "0:00 / 0:00")
            compare(findByName(overlay, "nextButton").visible, false)
            verify(findByName(overlay, "volumeSlider").visible)
            overlay.width = 639
            compare(findByName(overlay, "volumeSlider").visible, false)
            verify(findByName(overlay, "muteButton").visible)
        }

        function test_lastEpisode() {
            const overlay = createTemporaryObject(controlsComponent, root,
                                                  { width: 800, height: 450, hasNext: true, isLastEpisode: true })
            const next = findByName(overlay, "nextButton")
            verify(next.visible)
            compare(next.enabled, false)
            compare(next.Accessible.name, "已经是最后一集")
        }
    }
}
